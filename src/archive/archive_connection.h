#pragma once
// What both backends' openings share: a named Qt connection that removes itself unless an Archive
// takes it, the check of what a database holds, and the making of the schema.

#include <QSqlDatabase>
#include <QString>
#include <memory>

#include "archive/archive.h"
#include "archive/archive_schema.h"

namespace qib2 {

// A connection that removes itself unless it is handed on to an Archive.
class ArchiveConnection {
 public:
  explicit ArchiveConnection(const ArchiveLocation& location);
  ~ArchiveConnection();
  ArchiveConnection(const ArchiveConnection&) = delete;
  ArchiveConnection& operator=(const ArchiveConnection&) = delete;

  QSqlDatabase& Db() { return db_; }
  // Run once the connection is open: SQLite's read-only openings ask it to refuse writes.
  void SetQueryOnly(bool query_only) { query_only_ = query_only; }
  // Empty when open, or why not.
  QString Open();
  void Close() { db_.close(); }
  // Hands the connection on; this object no longer removes it.
  std::unique_ptr<Archive> HandTo(const ArchiveLocation& location);

 private:
  QString name_;
  QSqlDatabase db_;
  bool query_only_ = false;
};

bool ExecSql(QSqlDatabase& db, const QString& sql, QString& error);

// Refuses what is not an archive, or one this program is too old for: why, or empty.
QString CheckSchemaState(const SchemaState& state, const QString& name);

// Makes the newest schema in one transaction started by `begin`: empty, or why not.
QString CreateSchema(QSqlDatabase& db, const QString& begin, bool postgres);

// Brings an archive of an older schema up to the newest in one transaction started by `begin`,
// keeping all it holds: empty, or why not (and nothing changed). Another writer may have done it
// meanwhile: then nothing is done.
QString UpgradeSchema(QSqlDatabase& db, const QString& begin, bool postgres);

}  // namespace qib2
