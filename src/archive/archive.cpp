#include "archive/archive.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>
#include <utility>

#include "archive/archive_integrity.h"
#include "archive/sqlite_opening.h"
#include "files/write_target.h"

namespace qib2 {
namespace {

// How long a writer waits for another one before it gives up.
constexpr int kBusyTimeoutMs = 60000;

// The page size of a new SQLite archive. A stored batch writes each page it touches to the WAL and
// later into the file, a system call each: 16 KB pages make an import a quarter of the calls of
// 4 KB ones, and beacons are read in runs. Larger pages gain little more, while a live reception,
// which commits a beacon or two a second, writes a few whole pages to the WAL each time.
constexpr int kSqlitePageBytes = 16384;
// A checkpoint once the WAL holds this much.
constexpr int kCheckpointBytes = 64 * 1024 * 1024;

bool Exec(QSqlDatabase& db, const QString& sql, QString& error) {
  QSqlQuery query(db);
  if (query.exec(sql)) return true;
  error = SqlError(query);
  return false;
}

QString NewArchiveConnectionName() { return QStringLiteral("qib2-archive-") + QUuid::createUuid().toString(QUuid::WithoutBraces); }

}  // namespace

// A connection that removes itself unless it is handed on to an Archive.
class ArchiveConnection {
 public:
  ArchiveConnection(const ArchiveLocation& location, SqliteUse use) : name_(NewArchiveConnectionName()) {
    db_ = AddArchiveDatabase(location, name_);
    if (!location.IsPostgres()) {
      const SqliteOpening opening = PlanSqliteOpening(location.path, use, kBusyTimeoutMs);
      db_.setDatabaseName(opening.database_name);
      db_.setConnectOptions(opening.connect_options);
      query_only_ = opening.query_only;
    }
  }
  ~ArchiveConnection() {
    if (name_.isEmpty()) return;
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
  }
  ArchiveConnection(const ArchiveConnection&) = delete;
  ArchiveConnection& operator=(const ArchiveConnection&) = delete;

  QSqlDatabase& Db() { return db_; }
  // Empty when open, or why not.
  QString Open() {
    if (!db_.open()) return db_.lastError().text();
    QString error;
    if (query_only_) Exec(db_, QStringLiteral("PRAGMA query_only=1"), error);
    return error;
  }
  void Close() { db_.close(); }
  // Hands the connection on; this object no longer removes it.
  std::unique_ptr<Archive> HandTo(const ArchiveLocation& location) {
    QSqlDatabase db = std::exchange(db_, QSqlDatabase());
    return Archive::Adopt(location, std::move(db), std::exchange(name_, QString()));
  }

 private:
  QString name_;
  QSqlDatabase db_;
  bool query_only_ = false;
};

namespace {

// SQLITE_BUSY or SQLITE_LOCKED, plain or extended.
bool IsSqliteLocked(const QSqlError& error) {
  bool number = false;
  const int code = error.nativeErrorCode().toInt(&number);
  return number && ((code & 0xff) == 5 || (code & 0xff) == 6);
}

// Turning a new file into WAL takes the database for itself, and SQLite answers "database is
// locked" at once, without its busy timeout, while another writer holds it: two imports starting
// on one new archive meet here. Tried again until the timeout.
bool ExecWaitingForLock(QSqlDatabase& db, const QString& sql, QString& error) {
  QElapsedTimer waited;
  waited.start();
  for (;;) {
    QSqlQuery query(db);
    if (query.exec(sql)) return true;
    error = SqlError(query);
    if (!IsSqliteLocked(query.lastError()) || waited.hasExpired(kBusyTimeoutMs)) return false;
    QThread::msleep(20);
  }
}

// Refuses what is not an archive, or one this program is too old for. Reads only.
QString CheckState(const SchemaState& state, const QString& name) {
  switch (state.kind) {
    case SchemaState::Kind::kEmpty:
      return {};
    case SchemaState::Kind::kArchive:
      if (state.version > kArchiveSchemaVersion) {
        return QStringLiteral("%1: an archive of a newer version (schema %2; this program reads up to %3): left as it is")
            .arg(name)
            .arg(state.version)
            .arg(kArchiveSchemaVersion);
      }
      return {};
    case SchemaState::Kind::kForeign:
    case SchemaState::Kind::kUnreadable:
      return QStringLiteral("%1: %2: left as it is").arg(name, state.error);
  }
  return {};
}

// After a new archive could not be made, what this opening made goes again: the file, if it did
// not exist before and nothing has been stored in it (another writer may have made it meanwhile),
// and SQLite's files beside it. The connection is closed first.
void RemoveUnmadeArchive(ArchiveConnection& connection, const QString& path) {
  QSqlQuery objects(connection.Db());
  const bool stored = objects.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) && objects.next() && objects.value(0).toLongLong() > 0;
  objects.finish();
  connection.Close();
  if (stored || QFileInfo(path).size() > 0) return;
  for (const QString& made : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm"), path + QStringLiteral("-journal")}) {
    QFile::remove(made);
  }
}

}  // namespace

QSqlDatabase AddArchiveDatabase(const ArchiveLocation& location, const QString& connection_name) {
  QSqlDatabase db =
      QSqlDatabase::addDatabase(location.IsPostgres() ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), connection_name);
  if (location.IsPostgres()) {
    db.setHostName(location.host);
    db.setPort(location.port);
    db.setUserName(location.user);
    db.setDatabaseName(location.database);
  } else {
    db.setDatabaseName(location.path);
  }
  return db;
}

QString SqlError(const QSqlQuery& query) {
  QString text = query.lastError().text();
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return text.trimmed();
}

Archive::Opened Archive::Open(const ArchiveLocation& location, Access access) {
  const QString name = location.Display();
  const bool postgres = location.IsPostgres();
  const QFileInfo file(location.path);
  if (!postgres && file.isDir()) return {nullptr, QStringLiteral("%1: is a folder").arg(name)};
  const bool exists = postgres || (file.exists() && file.size() > 0);
  if (!exists && access == Access::kRead) return {nullptr, QStringLiteral("%1: no such archive").arg(name)};
  // SQLite follows links at the file's name and at its companions' names: one that another user
  // planted must not choose the file written, checked again once the connection is open.
  const bool check_links = !postgres && access == Access::kWrite;
  if (check_links) {
    if (QString refused = SqliteLinkRefusal(location.path); !refused.isEmpty()) return {nullptr, refused};
  }
  // Only a file this opening makes may be taken away again when the archive cannot be made.
  const bool made_here = !postgres && !file.exists();

  // A SQLite file is looked at read-only first: whatever it turns out to be, it stays untouched.
  if (exists && !postgres) {
    ArchiveConnection look(location, SqliteUse::kLook);
    if (const QString error = look.Open(); !error.isEmpty()) return {nullptr, QStringLiteral("%1: cannot open: %2").arg(name, error)};
    const SchemaState state = ReadSchemaState(look.Db(), false);
    if (QString refused = CheckState(state, name); !refused.isEmpty()) return {nullptr, refused};
    if (state.kind == SchemaState::Kind::kEmpty && access == Access::kRead) {
      return {nullptr, QStringLiteral("%1: not a QIB-2 archive: an empty database").arg(name)};
    }
  }

  ArchiveConnection connection(location, access == Access::kRead ? SqliteUse::kRead : SqliteUse::kWrite);
  if (const QString error = connection.Open(); !error.isEmpty()) {
    if (made_here) RemoveUnmadeArchive(connection, location.path);
    return {nullptr, QStringLiteral("%1: cannot open: %2").arg(name, error)};
  }
  if (check_links) {
    if (QString refused = SqliteLinkRefusal(location.path); !refused.isEmpty()) return {nullptr, refused};
  }
  QSqlDatabase& db = connection.Db();
  QString error;
  SchemaState state = ReadSchemaState(db, postgres);
  if (QString refused = CheckState(state, name); !refused.isEmpty()) return {nullptr, refused};
  if (access == Access::kRead) {
    if (state.kind == SchemaState::Kind::kEmpty) return {nullptr, QStringLiteral("%1: not a QIB-2 archive: an empty database").arg(name)};
    return {connection.HandTo(location), {}};
  }
  if (!postgres && state.kind == SchemaState::Kind::kArchive) {
    // New beacons on damaged pages would be lost with them, or spread the damage.
    if (const QString damage = CheckSqliteStructure(db); !damage.isEmpty()) {
      return {nullptr, QStringLiteral("%1: a damaged archive (%2): nothing written into it").arg(name, damage)};
    }
  }
  if (!postgres) {
    const auto failed = [&](const QString& why) {
      if (made_here) RemoveUnmadeArchive(connection, location.path);
      return Opened{nullptr, QStringLiteral("%1: %2").arg(name, why)};
    };
    // The page size holds only before the first write, and for good.
    if (state.kind == SchemaState::Kind::kEmpty && !Exec(db, QStringLiteral("PRAGMA page_size=%1").arg(kSqlitePageBytes), error)) {
      return failed(error);
    }
    // WAL lets readers and one writer work at once; NORMAL sync keeps every committed batch
    // through a crash of the program (only a power cut may lose the last ones). A large page
    // cache keeps the indexes from being read back, and checkpoints every 64 MB rather than 4 MB
    // write each page of them back less often.
    if (!ExecWaitingForLock(db, QStringLiteral("PRAGMA journal_mode=WAL"), error) ||
        !Exec(db, QStringLiteral("PRAGMA synchronous=NORMAL"), error) ||
        !Exec(db, QStringLiteral("PRAGMA cache_size=-131072"), error)) {
      return failed(error);
    }
    // The checkpoint interval counts pages, and an archive keeps the page size it was made with.
    QSqlQuery page_size(db);
    const int pages = page_size.exec(QStringLiteral("PRAGMA page_size")) && page_size.next() && page_size.value(0).toInt() > 0
                          ? kCheckpointBytes / page_size.value(0).toInt()
                          : kCheckpointBytes / 4096;
    page_size.finish();
    if (!Exec(db, QStringLiteral("PRAGMA wal_autocheckpoint=%1").arg(pages), error)) return failed(error);
  }
  if (state.kind != SchemaState::Kind::kEmpty) return {connection.HandTo(location), {}};

  const QString cannot_create = QStringLiteral("cannot create the archive: ");
  bool created = Exec(db, postgres ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"), error);
  for (const QString& statement : CreateSchemaStatements(postgres)) {
    if (created) created = Exec(db, statement, error);
  }
  if (created) created = Exec(db, QStringLiteral("COMMIT"), error);
  if (!created) {
    QString ignored;
    Exec(db, QStringLiteral("ROLLBACK"), ignored);
    if (made_here) RemoveUnmadeArchive(connection, location.path);
    return {nullptr, QStringLiteral("%1: %2%3").arg(name, cannot_create, error)};
  }
  // Another writer may have created it first, with a schema of its own.
  state = ReadSchemaState(db, postgres);
  if (QString refused = CheckState(state, name); !refused.isEmpty()) return {nullptr, refused};
  return {connection.HandTo(location), {}};
}

std::unique_ptr<Archive> Archive::Adopt(ArchiveLocation location, QSqlDatabase db, QString connection_name) {
  return std::unique_ptr<Archive>(new Archive(std::move(location), std::move(db), std::move(connection_name)));
}

Archive::Archive(ArchiveLocation location, QSqlDatabase db, QString connection_name)
    : location_(std::move(location)), db_(std::move(db)), connection_name_(std::move(connection_name)) {}

Archive::~Archive() {
  db_.close();
  db_ = QSqlDatabase();
  QSqlDatabase::removeDatabase(connection_name_);
}

bool Archive::Begin(QString& error) {
  // A deferred SQLite transaction that reads before it writes fails at once when another writer
  // got in between; an immediate one waits for the busy timeout instead.
  return Exec(db_, IsPostgres() ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"), error);
}

bool Archive::Commit(QString& error) {
  if (Exec(db_, QStringLiteral("COMMIT"), error)) return true;
  Rollback();
  return false;
}

void Archive::Rollback() {
  QString ignored;
  Exec(db_, QStringLiteral("ROLLBACK"), ignored);
}

std::int64_t Archive::BeaconCount() {
  QSqlQuery query(db_);
  if (!query.exec(QStringLiteral("SELECT count(*) FROM beacons")) || !query.next()) return -1;
  return query.value(0).toLongLong();
}

sqlite3* Archive::SqliteHandle() {
  if (IsPostgres() || !db_.driver()) return nullptr;
  const QVariant handle = db_.driver()->handle();
  if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) return nullptr;
  return *static_cast<sqlite3* const*>(handle.constData());
}

std::int64_t Archive::LastBeaconId() {
  QSqlQuery query(db_);
  if (!query.exec(QStringLiteral("SELECT max(id) FROM beacons")) || !query.next()) return 0;
  return query.value(0).toLongLong();
}

}  // namespace qib2
