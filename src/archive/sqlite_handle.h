#pragma once
// The SQLite library's own handle of a Qt connection, for the loops that move many rows: a
// statement prepared once and bound per row costs a fraction of a QSqlQuery's execution.

#include <sqlite3.h>

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>
#include <QtGlobal>

namespace qib2 {

// Null when the connection is not an open SQLite one.
inline sqlite3* SqliteHandle(QSqlDatabase& db) {
  if (!db.driver()) return nullptr;
  const QVariant handle = db.driver()->handle();
  if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) return nullptr;
  return *static_cast<sqlite3* const*>(handle.constData());
}

}  // namespace qib2
