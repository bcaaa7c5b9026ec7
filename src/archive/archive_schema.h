#pragma once
// The tables of an archive, in the words of each database, and the check that a database is one.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

namespace qib2 {

// 2: every reception of a beacon, not only the capture that first brought it.
// 3: where the station stood for a reception it reported with its place.
// 4: a station's row, and its reception of a beacon at a time, are each one whichever writer
//    stores them: several collection servers share one archive.
inline constexpr int kArchiveSchemaVersion = 4;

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

// What sets a station's captures row apart (a collection server's, named by its source and its
// station; one per station), and a station's reception (no number; one per beacon, row and time):
// the conditions of their unique indexes, which an insert's ON CONFLICT names.
QString StationRowCondition();
QString StationReceptionCondition();

// The schema version an archive records, read within the caller's transaction; 0 when none.
int ReadSchemaVersion(QSqlDatabase& db);

}  // namespace qib2
