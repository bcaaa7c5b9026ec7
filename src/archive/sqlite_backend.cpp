#include "archive/sqlite_backend.h"

#include <sqlite3.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <array>

#include "archive/archive_backend.h"
#include "archive/archive_connection.h"
#include "archive/archive_integrity.h"
#include "archive/beacon_row.h"
#include "archive/sqlite_handle.h"
#include "archive/sqlite_opening.h"
#include "archive/sqlite_verdict.h"
#include "archive/sqlite_whole_read.h"
#include "beacon/decode.h"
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

// A connection to the file, opened as `use` asks.
class SqliteConnection : public ArchiveConnection {
 public:
  SqliteConnection(const ArchiveLocation& location, SqliteUse use) : ArchiveConnection(location) {
    const SqliteOpening opening = PlanSqliteOpening(location.path, use, kBusyTimeoutMs);
    Db().setDatabaseName(opening.database_name);
    Db().setConnectOptions(opening.connect_options);
    SetQueryOnly(opening.query_only);
  }
};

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

// After a new archive could not be made, what this opening made goes again: the file, if it did
// not exist before and nothing has been stored in it (another writer may have made it meanwhile),
// and SQLite's files beside it. The connection is closed first.
void RemoveUnmadeArchive(ArchiveConnection& connection, const QString& path) {
  QSqlQuery objects(connection.Db());
  const bool stored =
      objects.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) && objects.next() && objects.value(0).toLongLong() > 0;
  objects.finish();
  connection.Close();
  if (stored || QFileInfo(path).size() > 0) return;
  for (const QString& made :
       {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm"), path + QStringLiteral("-journal")}) {
    QFile::remove(made);
  }
}

// SQLite straight on the Qt connection's own handle, many rows a statement: the bytes are bound
// where they lie, nothing is allocated per beacon, and SQLite opens its cursors once for the
// rows of a statement instead of once a row. The statements are finalized before the
// connection closes, since the sink goes before its archive.
class SqliteInsert final : public BeaconInsert {
 public:
  static constexpr std::size_t kRows = 32;

  SqliteInsert(Archive& archive, sqlite3* db) : archive_(archive), db_(db) {}
  ~SqliteInsert() override {
    for (sqlite3_stmt* statement : {one_, many_, one_heard_, many_heard_, count_}) sqlite3_finalize(statement);
  }
  SqliteInsert(const SqliteInsert&) = delete;
  SqliteInsert& operator=(const SqliteInsert&) = delete;

  bool Prepare() {
    return Prepare(BeaconInsertSql(1), one_) && Prepare(BeaconInsertSql(kRows), many_) &&
           Prepare(ReceptionInsertSql(1), one_heard_) && Prepare(ReceptionInsertSql(kRows), many_heard_) &&
           Prepare(QStringLiteral("UPDATE captures SET new_beacons = new_beacons + ? WHERE id = ?"), count_);
  }

  // The whole transaction on SQLite's handle, which its busy timeout (set by the connection)
  // covers as it does Qt's statements: an import's writer thread stores a batch while the next
  // one is decoded.
  std::int64_t StoreBatch(Archive&, std::span<const BeaconFrame> frames, std::span<const ReceptionMark> marks,
                          std::int64_t capture_id, std::int64_t heard_at, QString& error) override {
    if (!Exec("BEGIN IMMEDIATE")) {
      error = error_;
      return -1;
    }
    const std::int64_t added = Insert(frames, marks, capture_id, heard_at);
    bool stored = added >= 0;
    if (stored && added > 0) {
      sqlite3_bind_int64(count_, 1, added);
      sqlite3_bind_int64(count_, 2, capture_id);
      stored = Step(count_) >= 0;
    }
    if (stored && Exec("COMMIT")) return added;
    error = error_;
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return -1;
  }
  bool OnAnyThread() const override { return true; }

  std::int64_t Insert(std::span<const BeaconFrame> frames, std::span<const ReceptionMark> marks, std::int64_t capture_id,
                      std::int64_t heard_at) override {
    std::int64_t added = 0;
    for (std::size_t first = 0; first < frames.size();) {
      const std::size_t rows = frames.size() - first >= kRows ? kRows : 1;
      sqlite3_stmt* const statement = rows == kRows ? many_ : one_;
      sqlite3_stmt* const heard = rows == kRows ? many_heard_ : one_heard_;
      for (std::size_t r = 0; r < rows; ++r) {
        const BeaconFrame& frame = frames[first + r];
        const ReceptionMark& mark = marks[first + r];
        keys_[r] = hasher_.Hash(frame);
        const int at = static_cast<int>(6 * r);
        sqlite3_bind_blob(statement, at + 1, keys_[r].data(), static_cast<int>(kBeaconHashBytes), SQLITE_STATIC);
        sqlite3_bind_int64(statement, at + 2, DecodeFcpuTime(frame));
        sqlite3_bind_int64(statement, at + 3, BeaconResetCount(frame));
        sqlite3_bind_int64(statement, at + 4, capture_id);
        sqlite3_bind_int64(statement, at + 5, heard_at);
        sqlite3_bind_blob(statement, at + 6, frame.data(), static_cast<int>(frame.size()), SQLITE_STATIC);
        const int mark_at = static_cast<int>(4 * r);
        sqlite3_bind_blob(heard, mark_at + 1, keys_[r].data(), static_cast<int>(kBeaconHashBytes), SQLITE_STATIC);
        sqlite3_bind_int64(heard, mark_at + 2, capture_id);
        sqlite3_bind_int64(heard, mark_at + 3, mark.number);
        if (mark.received_ms) {
          sqlite3_bind_int64(heard, mark_at + 4, *mark.received_ms);
        } else {
          sqlite3_bind_null(heard, mark_at + 4);
        }
      }
      // The rows a conflict skipped are not counted.
      const int changes = Step(statement);
      if (changes < 0 || Step(heard) < 0) return -1;
      added += changes;
      first += rows;
    }
    return added;
  }
  QString Error() const override { return error_; }

 private:
  bool Prepare(const QString& text, sqlite3_stmt*& statement) {
    const QByteArray sql = text.toUtf8();
    if (sqlite3_prepare_v3(db_, sql.constData(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &statement, nullptr) ==
        SQLITE_OK) {
      return true;
    }
    error_ = QString::fromUtf8(sqlite3_errmsg(db_));
    return false;
  }

  bool Exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    error_ = QString::fromUtf8(sqlite3_errmsg(db_));
    return false;
  }

  // The rows `statement` changed, or -1 (error_ says why).
  int Step(sqlite3_stmt* statement) {
    const int step = sqlite3_step(statement);
    const int changes = sqlite3_changes(db_);
    if (step != SQLITE_DONE) {
      error_ = QString::fromUtf8(sqlite3_errmsg(db_));
      if ((sqlite3_errcode(db_) & 0xff) == SQLITE_CORRUPT) archive_.NoteDamage();
    }
    sqlite3_reset(statement);
    return step == SQLITE_DONE ? changes : -1;
  }

  Archive& archive_;
  sqlite3* db_;
  sqlite3_stmt* one_ = nullptr;
  sqlite3_stmt* many_ = nullptr;
  sqlite3_stmt* one_heard_ = nullptr;
  sqlite3_stmt* many_heard_ = nullptr;
  sqlite3_stmt* count_ = nullptr;
  BeaconHasher hasher_;
  std::array<BeaconHashBytes, kRows> keys_{};
  QString error_;
};

Archive::Opened OpenSqlite(const ArchiveLocation& location, Archive::Access access, const QString& begin) {
  using Access = Archive::Access;
  using Opened = Archive::Opened;
  const QString name = location.Display();
  const QFileInfo file(location.path);
  if (file.isDir()) return {nullptr, QStringLiteral("%1: is a folder").arg(name)};
  // A device or a FIFO is no archive: SQLite would read it as an empty database (or wait on it)
  // and make its journal beside it, in /dev for /dev/zero.
  if (file.exists() && !file.isFile())
    return {nullptr, QStringLiteral("%1: is a device or a FIFO, not an archive file").arg(name)};
  const bool exists = file.exists() && file.size() > 0;
  if (!exists && access == Access::kRead) return {nullptr, QStringLiteral("%1: no such archive").arg(name)};
  // SQLite follows links at the file's name and at its companions' names: one that another user
  // planted must not choose the file written, checked again once the connection is open.
  const bool check_links = access == Access::kWrite;
  if (check_links) {
    if (QString refused = SqliteLinkRefusal(location.path); !refused.isEmpty()) return {nullptr, refused};
  }
  // Only a file this opening makes may be taken away again when the archive cannot be made.
  const bool made_here = !file.exists();

  // The file is looked at read-only first: whatever it turns out to be, it stays untouched.
  if (exists) {
    SqliteConnection look(location, SqliteUse::kLook);
    if (const QString error = look.Open(); !error.isEmpty())
      return {nullptr, QStringLiteral("%1: cannot open: %2").arg(name, error)};
    const SchemaState state = ReadSchemaState(look.Db(), false);
    if (QString refused = CheckSchemaState(state, name); !refused.isEmpty()) return {nullptr, refused};
    if (state.kind == SchemaState::Kind::kEmpty && access == Access::kRead) {
      return {nullptr, QStringLiteral("%1: not a QIB-2 archive: an empty database").arg(name)};
    }
  }

  SqliteConnection connection(location, access == Access::kRead ? SqliteUse::kRead : SqliteUse::kWrite);
  if (const QString error = connection.Open(); !error.isEmpty()) {
    if (made_here) RemoveUnmadeArchive(connection, location.path);
    return {nullptr, QStringLiteral("%1: cannot open: %2").arg(name, error)};
  }
  if (check_links) {
    if (QString refused = SqliteLinkRefusal(location.path); !refused.isEmpty()) return {nullptr, refused};
  }
  QSqlDatabase& db = connection.Db();
  QString error;
  SchemaState state = ReadSchemaState(db, false);
  if (QString refused = CheckSchemaState(state, name); !refused.isEmpty()) return {nullptr, refused};
  if (access == Access::kRead) {
    if (state.kind == SchemaState::Kind::kEmpty)
      return {nullptr, QStringLiteral("%1: not a QIB-2 archive: an empty database").arg(name)};
    return {connection.HandTo(location), {}};
  }
  // New beacons on damaged pages would be lost with them, or spread the damage: every page is
  // checked unless the file is as a writer of this program that found it whole left it.
  if (state.kind == SchemaState::Kind::kArchive && !SqliteVerdictHolds(location.path)) {
    if (const QString damage = CheckSqliteStructure(db); !damage.isEmpty()) {
      DropSqliteVerdict(location.path);
      return {nullptr, QStringLiteral("%1: a damaged archive (%2): nothing written into it").arg(name, damage)};
    }
  }
  const auto failed = [&](const QString& why) {
    if (made_here) RemoveUnmadeArchive(connection, location.path);
    return Opened{nullptr, QStringLiteral("%1: %2").arg(name, why)};
  };
  // The page size holds only before the first write, and for good.
  if (state.kind == SchemaState::Kind::kEmpty &&
      !ExecSql(db, QStringLiteral("PRAGMA page_size=%1").arg(kSqlitePageBytes), error)) {
    return failed(error);
  }
  // WAL lets readers and one writer work at once; NORMAL sync keeps every committed batch
  // through a crash of the program (only a power cut may lose the last ones). A large page
  // cache keeps the indexes from being read back, and checkpoints every 64 MB rather than 4 MB
  // write each page of them back less often.
  if (!ExecWaitingForLock(db, QStringLiteral("PRAGMA journal_mode=WAL"), error) ||
      !ExecSql(db, QStringLiteral("PRAGMA synchronous=NORMAL"), error) ||
      !ExecSql(db, QStringLiteral("PRAGMA cache_size=-131072"), error) ||
      // Each page a write reads has its cells checked too: damage there ends the transaction.
      !ExecSql(db, QStringLiteral("PRAGMA cell_size_check=ON"), error)) {
    return failed(error);
  }
  // The checkpoint interval counts pages, and an archive keeps the page size it was made with.
  const int page_bytes = SqlitePageBytes(db);
  const int pages = kCheckpointBytes / (page_bytes > 0 ? page_bytes : 4096);
  if (!ExecSql(db, QStringLiteral("PRAGMA wal_autocheckpoint=%1").arg(pages), error)) return failed(error);
  if (state.kind == SchemaState::Kind::kEmpty) {
    if (error = CreateSchema(db, begin, false); !error.isEmpty())
      return failed(QStringLiteral("cannot create the archive: ") + error);
    // Another writer may have created it first, with a schema of its own.
    state = ReadSchemaState(db, false);
    if (QString refused = CheckSchemaState(state, name); !refused.isEmpty()) return {nullptr, refused};
  }
  if (state.version < kArchiveSchemaVersion) {
    if (error = UpgradeSchema(db, begin, false); !error.isEmpty()) {
      return {nullptr, QStringLiteral("%1: cannot bring the archive up to date (nothing changed): %2").arg(name, error)};
    }
  }
  std::unique_ptr<Archive> archive = connection.HandTo(location);
  archive->KeepVerdictOnClose();
  return {std::move(archive), {}};
}

class SqliteBackend final : public ArchiveBackend {
 public:
  Archive::Opened Open(const ArchiveLocation& location, Archive::Access access) const override {
    return OpenSqlite(location, access, BeginStatement());
  }

  // A deferred transaction that reads before it writes fails at once when another writer got in
  // between; an immediate one waits for the busy timeout instead.
  QString BeginStatement() const override { return QStringLiteral("BEGIN IMMEDIATE"); }

  QString OwnFile(const ArchiveLocation& location) const override { return location.path; }

  std::unique_ptr<BeaconInsert> NewInsert(Archive& archive, QString& error) const override {
    sqlite3* const db = SqliteHandle(archive.Database());
    if (!db) {
      error = QStringLiteral("no SQLite handle behind the connection");
      return nullptr;
    }
    auto insert = std::make_unique<SqliteInsert>(archive, db);
    if (insert->Prepare()) return insert;
    error = insert->Error();
    return nullptr;
  }

  ArchiveRead ReadAll(Archive& archive, BeaconStore& store, const std::function<bool(std::int64_t)>& keep_going) const override {
    sqlite3* const db = SqliteHandle(archive.Database());
    if (!db) return ReadArchive(archive, {}, store, keep_going);
    ArchiveRead read = ReadSqliteWhole(db, archive.LastBeaconId(), store, keep_going);
    if (read.file_damaged) archive.NoteDamage();
    return read;
  }
};

}  // namespace

std::unique_ptr<ArchiveBackend> NewSqliteBackend() { return std::make_unique<SqliteBackend>(); }

}  // namespace qib2
