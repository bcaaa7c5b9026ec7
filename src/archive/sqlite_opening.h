#pragma once
// How a SQLite archive is opened for each use. Reading works wherever the file can be read, a
// read-only folder or disk included, and leaves nothing beside the file: SQLite's read-only
// connection makes the -wal and -shm files of a WAL database and cannot remove them again, so a
// read that may write opens as a writer that only reads (whose close removes them), and one that
// may not write opens the file as immutable while no writer works on it.

#include <QString>

namespace qib2 {

enum class SqliteUse : unsigned char {
  kLook,   // a first look at a file that may not be an archive: nothing may change or appear
  kRead,   // an archive read back: export, the window
  kWrite,  // an import or a live reception
};

struct SqliteOpening {
  QString database_name;    // the path, or a file: URI
  QString connect_options;  // Qt's QSQLITE_... options
  bool query_only = false;  // PRAGMA query_only once open: a writer's connection that writes nothing
};

SqliteOpening PlanSqliteOpening(const QString& path, SqliteUse use, int busy_timeout_ms);

}  // namespace qib2
