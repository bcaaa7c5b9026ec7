#pragma once
// The SQLite library's own handle of a Qt connection, for the loops that move many rows: a
// statement prepared once and bound per row costs a fraction of a QSqlQuery's execution.

#include <sqlite3.h>

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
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

// The page size of an open SQLite connection in bytes, or 0 when it cannot be read.
inline int SqlitePageBytes(QSqlDatabase& db) {
  QSqlQuery query(db);
  return query.exec(QStringLiteral("PRAGMA page_size")) && query.next() ? query.value(0).toInt() : 0;
}

}  // namespace qib2
