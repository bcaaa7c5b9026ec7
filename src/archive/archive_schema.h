#pragma once
// The tables of an archive, in the words of each database, and the check that a database is one.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

namespace qib2 {

// 2: every reception of a beacon, not only the capture that first brought it.
// 3: where the station stood for a reception it reported with its place.
inline constexpr int kArchiveSchemaVersion = 3;

// What a database holds: nothing yet, an archive of some schema version, or something else.
struct SchemaState {
  enum class Kind : unsigned char { kEmpty, kArchive, kForeign, kUnreadable } kind = Kind::kEmpty;
  int version = 0;  // with kArchive
  QString error;    // with kUnreadable and kForeign
};

SchemaState ReadSchemaState(QSqlDatabase& db, bool postgres);

// The statements that create the newest schema where nothing is yet; run in one transaction.
QStringList CreateSchemaStatements(bool postgres);

// The statements that bring an archive of schema `from` up to the newest, keeping everything it
// holds; run in one transaction. Empty when `from` is the newest.
QStringList UpgradeSchemaStatements(int from, bool postgres);

// Taken first in a transaction that creates or upgrades a PostgreSQL archive: two writers doing it
// at once would otherwise both do it.
QString PostgresSchemaLock();

// The schema version an archive records, read within the caller's transaction; 0 when none.
int ReadSchemaVersion(QSqlDatabase& db);

}  // namespace qib2
