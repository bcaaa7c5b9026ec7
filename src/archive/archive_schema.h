#pragma once
// The tables of an archive, in the words of each database, and the check that a database is one.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

namespace qib2 {

inline constexpr int kArchiveSchemaVersion = 1;

// What a database holds: nothing yet, an archive of some schema version, or something else.
struct SchemaState {
  enum class Kind : unsigned char { kEmpty, kArchive, kForeign, kUnreadable } kind = Kind::kEmpty;
  int version = 0;  // with kArchive
  QString error;    // with kUnreadable and kForeign
};

SchemaState ReadSchemaState(QSqlDatabase& db, bool postgres);

// The statements that create the newest schema where nothing is yet; run in one transaction.
QStringList CreateSchemaStatements(bool postgres);

}  // namespace qib2
