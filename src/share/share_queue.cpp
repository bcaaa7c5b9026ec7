#include "share/share_queue.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtEndian>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>
#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <tuple>
#include <utility>

#include "archive/sqlite_handle.h"
#include "load/capture_loader.h"
#include "share/kept_recording.h"
#include "share/queued_row_hash.h"

namespace qib2 {
namespace {

// Marks the file as ours in SQLite's header ("Q2SQ"): a database of anything else is refused.
constexpr std::int64_t kApplicationId = 0x51325351;
// 2: the sent rows' table, and keys that start with the reception time; 3: each row's hash and the
// set-aside rows. An older queue is brought up to it when opened.
constexpr int kSchemaVersion = 3;
// The staged beacons' file ("Q2SS"), beside the queue.
constexpr std::int64_t kStagingApplicationId = 0x51325353;
// 2: staged ranges of kept recordings.
constexpr int kStagingSchemaVersion = 2;
constexpr int kBusyTimeoutMs = 5000;
// SQLite's own default, set for every new queue: a queue made by an earlier version has 16 KB
// pages, and a settled row then rewrites four times the bytes it needs.
constexpr int kPageBytes = 4096;

std::int64_t Millis(ReceptionTime time) { return time.time_since_epoch().count(); }
ReceptionTime FromMillis(qint64 ms) { return ReceptionTime(std::chrono::milliseconds(ms)); }

// The columns of kRowColumns, and the row's hash after them when `with_hash`.
QueuedBeacon RowOf(const QSqlQuery& query, bool with_hash = false) {
  QueuedBeacon row;
  row.id = query.value(0).toLongLong();
  row.frame = query.value(1).toByteArray();
  row.received = FromMillis(query.value(2).toLongLong());
  row.station.callsign = query.value(3).toString();
  row.station.location = {query.value(4).toDouble(), query.value(5).toDouble()};
  row.station.norad_id = query.value(6).toLongLong();
  row.server = query.value(7).toString();
  row.attempts = query.value(8).toInt();
  row.next_attempt = FromMillis(query.value(9).toLongLong());
  row.failed = query.value(10).toBool();
  row.last_error = query.value(11).toString();
  if (with_hash) row.row_hash = query.value(12).toByteArray();
  return row;
}

// The key starts with the time, so that a live reception's rows go in at the end of the index
// rather than at a random place in it, as a key that started with the frame made them.
QString QueueTableSql(const QString& name) {
  return QStringLiteral(
             "CREATE TABLE IF NOT EXISTS %1 ("
             " id INTEGER PRIMARY KEY,"
             " frame BLOB NOT NULL,"
             " received_ms INTEGER NOT NULL,"
             " source TEXT NOT NULL,"
             " latitude REAL NOT NULL,"
             " longitude REAL NOT NULL,"
             " norad_id INTEGER NOT NULL,"
             " server TEXT NOT NULL,"
             " attempts INTEGER NOT NULL DEFAULT 0,"
             " next_attempt_ms INTEGER NOT NULL,"
             " failed INTEGER NOT NULL DEFAULT 0,"
             " last_error TEXT NOT NULL DEFAULT '',"
             " row_hash BLOB,"
             " UNIQUE (received_ms, source, server, frame))")
      .arg(name);
}

// A table of staged rows: the station, the servers, the queue rows they come to, and `beacons`.
QString StagedTableSql(const QString& name, const QString& beacons) {
  return QStringLiteral(
             "CREATE TABLE IF NOT EXISTS %1 ("
             " id INTEGER PRIMARY KEY,"
             " source TEXT NOT NULL,"
             " latitude REAL NOT NULL,"
             " longitude REAL NOT NULL,"
             " norad_id INTEGER NOT NULL,"
             " servers TEXT NOT NULL,"
             " rows INTEGER NOT NULL,"
             " %2)")
      .arg(name, beacons);
}

// A staged beacon's reception time and frame length, before its frame.
constexpr qsizetype kStagedHeaderBytes = 8 + 2;

// Calls `each(frame, size, received_ms)` for every beacon of a staged row, up to the first that
// is cut short.
template <typename Each>
void ForEachStaged(const QByteArray& bytes, Each each) {
  const char* at = bytes.constData();
  const char* const end = at + bytes.size();
  while (end - at >= kStagedHeaderBytes) {
    const auto received_ms = qFromBigEndian<qint64>(at);
    const int size = qFromBigEndian<quint16>(at + 8);
    at += kStagedHeaderBytes;
    if (end - at < size) return;
    each(at, size, received_ms);
    at += size;
  }
}

// A staged range's start: its offset (8 bytes), the pending escape (1), whether a reception time
// is pending (1) and that time (8), all big-endian, and the frame buffer.
constexpr qsizetype kPointHeaderBytes = 8 + 1 + 1 + 8;

QByteArray PointBytes(const LoadPoint& point) {
  QByteArray bytes(kPointHeaderBytes, '\0');
  qToBigEndian<qint64>(point.offset, bytes.data());
  bytes[8] = point.escape_pending ? 1 : 0;
  bytes[9] = point.received ? 1 : 0;
  qToBigEndian<qint64>(point.received ? Millis(*point.received) : 0, bytes.data() + 10);
  bytes.append(reinterpret_cast<const char*>(point.buffer.data()), static_cast<qsizetype>(point.buffer.size()));
  return bytes;
}

std::optional<LoadPoint> PointOf(const QByteArray& bytes) {
  LoadPoint point;
  if (bytes.size() != kPointHeaderBytes + static_cast<qsizetype>(point.buffer.size())) return std::nullopt;
  point.offset = qFromBigEndian<qint64>(bytes.constData());
  point.escape_pending = bytes[8] != 0;
  if (bytes[9] != 0) point.received = FromMillis(qFromBigEndian<qint64>(bytes.constData() + 10));
  std::memcpy(point.buffer.data(), bytes.constData() + kPointHeaderBytes, point.buffer.size());
  return point;
}

// Hands a load's dated beacons on as AX.25 frames with their reception times.
class DatedFrames final : public BeaconSink {
 public:
  explicit DatedFrames(const std::function<void(const QByteArray&, std::int64_t)>& each) : each_(each) {}
  void Add(std::int64_t, const BeaconFrame&) override {}
  void AddReceived(std::int64_t, const BeaconFrame& frame, std::optional<ReceptionTime> received) override {
    if (!received) return;
    each_(QByteArray(reinterpret_cast<const char*>(frame.data() + 1), static_cast<qsizetype>(frame.size() - 1)),
          Millis(*received));
  }

 private:
  const std::function<void(const QByteArray&, std::int64_t)>& each_;
};

QString ServersJson(const QStringList& servers) {
  return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(servers)).toJson(QJsonDocument::Compact));
}

QStringList ServersOf(const QString& json) {
  QStringList servers;
  for (const QJsonValue& server : QJsonDocument::fromJson(json.toUtf8()).array()) servers << server.toString();
  return servers;
}

// The station and servers of a staged row, in the columns from `first` on: source, latitude,
// longitude, NORAD number, servers.
std::pair<ShareStation, QStringList> StagedStation(const QSqlQuery& row, int first) {
  ShareStation station;
  station.callsign = row.value(first).toString();
  station.location = {row.value(first + 1).toDouble(), row.value(first + 2).toDouble()};
  station.norad_id = row.value(first + 3).toLongLong();
  return {station, ServersOf(row.value(first + 4).toString())};
}

constexpr char kRowColumns[] =
    "id, frame, received_ms, source, latitude, longitude, norad_id, server, attempts, next_attempt_ms, failed, "
    "last_error";

}  // namespace

void StagedBeacons::Add(const char* frame, qsizetype frame_size, ReceptionTime received) {
  const qsizetype size = std::min<qsizetype>(frame_size, 0xffff);
  char header[kStagedHeaderBytes];
  qToBigEndian<qint64>(Millis(received), header);
  qToBigEndian<quint16>(static_cast<quint16>(size), header + 8);
  bytes_.append(header, kStagedHeaderBytes);
  bytes_.append(frame, size);
  ++count_;
}

std::unique_ptr<ShareQueue> ShareQueue::Open(const QString& path, QString& error) {
  std::unique_ptr<ShareQueue> queue(new ShareQueue());
  if (!queue->OpenFile(path, error)) return nullptr;
  return queue;
}

QString ShareQueue::DefaultPath(QString& error) {
  // One folder for the window and the command, whatever each calls itself: both share one queue.
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  const QString folder = data.isEmpty() ? QString() : QDir(data).filePath(QStringLiteral("qib2-decoder"));
  if (folder.isEmpty() || !QDir().mkpath(folder)) {
    error =
        QStringLiteral("No data folder for the share queue (%1)").arg(folder.isEmpty() ? QStringLiteral("none known") : folder);
    return {};
  }
  return QDir(folder).filePath(QStringLiteral("share-queue.sqlite"));
}

ShareQueue::~ShareQueue() {
  if (connection_name_.isEmpty()) return;
  // A prepared statement keeps its connection from closing.
  sqlite3_finalize(enqueue_);
  if (in_batch_) RollbackBatch();
  db_.close();
  db_ = QSqlDatabase();
  staging_.close();
  staging_ = QSqlDatabase();
  QSqlDatabase::removeDatabase(connection_name_);
  QSqlDatabase::removeDatabase(connection_name_ + QStringLiteral("-staged"));
}

bool ShareQueue::Settle(const std::function<bool()>& change) {
  // A settled row is not worth a disk sync: a power cut right after it can only undo the settling
  // (a crash cannot), so the beacon goes out once more; each sync would cost more than its request.
  const bool unsynced = !in_batch_;
  if (unsynced) Exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
  const bool done = change();
  if (unsynced) Exec(QStringLiteral("PRAGMA synchronous=FULL"));
  return done;
}

bool ShareQueue::Exec(const QString& sql) { return Exec(db_, sql); }

bool ShareQueue::Exec(QSqlDatabase& db, const QString& sql) {
  QSqlQuery query(db);
  if (query.exec(sql)) return true;
  last_error_ = query.lastError().text();
  return false;
}

QString ShareQueue::StagingPath(const QString& path) {
  const QFileInfo info(path);
  const QString suffix = info.suffix().isEmpty() ? QString() : QStringLiteral(".") + info.suffix();
  return info.dir().filePath(info.completeBaseName() + QStringLiteral("-staged") + suffix);
}

QString ShareQueue::RecordingsFolder(const QString& path) {
  const QFileInfo info(path);
  return info.dir().filePath(info.completeBaseName() + QStringLiteral("-recordings"));
}

std::optional<int> ShareQueue::OpenOwnFile(QSqlDatabase& db, const QString& path, std::int64_t application_id, int schema_version,
                                           const QString& what, QString& error) {
  const QFileInfo info(path);
  if (info.exists() && !info.isFile()) {
    error = QStringLiteral("%1 is not a file: no %2 there").arg(path, what);
    return std::nullopt;
  }
  db.setDatabaseName(path);
  db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
  if (!db.open()) {
    error = QStringLiteral("Cannot open the %1 %2: %3").arg(what, path, db.lastError().text());
    return std::nullopt;
  }
  // Only reads until the file is known to be ours: whatever else it is stays untouched.
  QSqlQuery look(db);
  if (!look.exec(QStringLiteral("PRAGMA application_id")) || !look.next()) {
    // SQLITE_NOTADB: some other file. Anything else (a full disk, no room for the shared-memory
    // file) says nothing of what the file is.
    error = look.lastError().nativeErrorCode() == QLatin1String("26")
                ? QStringLiteral("%1 is not a %2 (%3)").arg(path, what, look.lastError().text())
                : QStringLiteral("Cannot read the %1 %2: %3").arg(what, path, look.lastError().text());
    return std::nullopt;
  }
  const std::int64_t stored_id = look.value(0).toLongLong();
  look.finish();
  if (stored_id != application_id) {
    QSqlQuery objects(db);
    if (stored_id != 0 || !objects.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) || !objects.next() ||
        objects.value(0).toLongLong() != 0) {
      error = QStringLiteral("%1 is not a %2: it is left as it is").arg(path, what);
      return std::nullopt;
    }
    return 0;
  }
  QSqlQuery version(db);
  if (!version.exec(QStringLiteral("PRAGMA user_version")) || !version.next() || version.value(0).toInt() > schema_version) {
    error = QStringLiteral("%1 is a %2 of a newer program version").arg(path, what);
    return std::nullopt;
  }
  return version.value(0).toInt();
}

bool ShareQueue::OpenFile(const QString& path, QString& error) {
  connection_name_ = QStringLiteral("qib2-share-queue-%1").arg(reinterpret_cast<quintptr>(this), 0, 16);
  db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_name_);
  staging_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_name_ + QStringLiteral("-staged"));
  const std::optional<int> stored_version =
      OpenOwnFile(db_, path, kApplicationId, kSchemaVersion, QStringLiteral("share queue"), error);
  if (!stored_version) return false;
  const bool ready =
      (*stored_version > 0 || Exec(QStringLiteral("PRAGMA page_size=%1").arg(kPageBytes))) &&
      Exec(QStringLiteral("PRAGMA journal_mode=WAL")) && Exec(QStringLiteral("PRAGMA synchronous=FULL")) &&
      Exec(QStringLiteral("BEGIN IMMEDIATE")) && Exec(QueueTableSql(QStringLiteral("share_queue"))) &&
      (*stored_version != 1 || RebuildVersion1Queue()) &&
      (*stored_version != 2 || Exec(QStringLiteral("ALTER TABLE share_queue ADD COLUMN row_hash BLOB"))) &&
      // Queues before version 3 marked a 429 ("too many requests") as a final refusal: those beacons
      // were never refused, only asked for later, and go back into the queue.
      (*stored_version == 0 || *stored_version >= 3 ||
       Exec(QStringLiteral("UPDATE share_queue SET failed = 0, next_attempt_ms = 0"
                           " WHERE failed != 0 AND (last_error = '429' OR last_error LIKE '429:%')"))) &&
      // Rows found damaged: kept out of every Due, listed with the reason.
      Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS share_set_aside (id INTEGER PRIMARY KEY, reason TEXT NOT NULL)")) &&
      Exec(QStringLiteral("CREATE INDEX IF NOT EXISTS share_queue_due ON share_queue (server, failed, next_attempt_ms)")) &&
      // Due() walks this one in order and stops at its limit, instead of sorting every due row.
      Exec(QStringLiteral("CREATE INDEX IF NOT EXISTS share_queue_order ON share_queue (server, failed, received_ms)")) &&
      // What a server took: offered again (the capture shared twice, its recording shared after
      // the live reception), it is not queued again.
      Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS share_sent ("
                          " frame BLOB NOT NULL,"
                          " received_ms INTEGER NOT NULL,"
                          " source TEXT NOT NULL,"
                          " server TEXT NOT NULL,"
                          " PRIMARY KEY (received_ms, source, server, frame)) WITHOUT ROWID")) &&
      Exec(QStringLiteral("PRAGMA application_id=%1").arg(kApplicationId)) &&
      Exec(QStringLiteral("PRAGMA user_version=%1").arg(kSchemaVersion)) && Exec(QStringLiteral("COMMIT"));
  if (!ready) {
    error = QStringLiteral("Cannot set up the share queue %1: %2").arg(path, last_error_);
    Exec(QStringLiteral("ROLLBACK"));
    return false;
  }
  // Staged beacons are written once and read once: a file of their own with a rollback journal
  // writes each byte once, where the queue's write-ahead log would write it twice, and a fast
  // reception's disk is busy enough with its recording.
  const QString staging_path = StagingPath(path);
  const QString staging_what = QStringLiteral("share queue's staging file");
  if (!OpenOwnFile(staging_, staging_path, kStagingApplicationId, kStagingSchemaVersion, staging_what, error)) return false;
  const bool staging_ready =
      Exec(staging_, QStringLiteral("PRAGMA journal_mode=TRUNCATE")) &&
      Exec(staging_, QStringLiteral("PRAGMA synchronous=FULL")) && Exec(staging_, QStringLiteral("BEGIN IMMEDIATE")) &&
      Exec(staging_, StagedTableSql(QStringLiteral("share_staged"), QStringLiteral("beacons BLOB NOT NULL"))) &&
      Exec(staging_, StagedTableSql(QStringLiteral("share_staged_ranges"),
                                    QStringLiteral("recording TEXT NOT NULL, start_point BLOB NOT NULL, "
                                                   "end_offset INTEGER NOT NULL"))) &&
      Exec(staging_, QStringLiteral("PRAGMA application_id=%1").arg(kStagingApplicationId)) &&
      Exec(staging_, QStringLiteral("PRAGMA user_version=%1").arg(kStagingSchemaVersion)) &&
      Exec(staging_, QStringLiteral("COMMIT"));
  if (!staging_ready) {
    error = QStringLiteral("Cannot set up the %1 %2: %3").arg(staging_what, staging_path, last_error_);
    Exec(staging_, QStringLiteral("ROLLBACK"));
    return false;
  }
  recordings_ = RecordingsFolder(path);
  ForgetRecordings();
  return true;
}

bool ShareQueue::RebuildVersion1Queue() {
  // Version 1 keyed its rows by the frame first. Every row moves to a table with the new key, ids
  // and attempts kept, inside the transaction that opens the queue: a failure leaves it as it was.
  return Exec(QueueTableSql(QStringLiteral("share_queue_rekeyed"))) &&
         Exec(
             QStringLiteral("INSERT INTO share_queue_rekeyed (%1) SELECT %1 FROM share_queue").arg(QLatin1String(kRowColumns))) &&
         Exec(QStringLiteral("DROP TABLE share_queue")) &&
         Exec(QStringLiteral("ALTER TABLE share_queue_rekeyed RENAME TO share_queue"));
}

bool ShareQueue::BeginBatch() {
  if (in_batch_) return true;
  if (!db_.transaction()) {
    last_error_ = db_.lastError().text();
    return false;
  }
  if (!staging_.transaction()) {
    last_error_ = staging_.lastError().text();
    db_.rollback();
    return false;
  }
  in_batch_ = true;
  return true;
}

bool ShareQueue::CommitBatch() {
  if (!in_batch_) return true;
  in_batch_ = false;
  // A batch writes to one of the two files: a queued capture or a staged reception.
  if (!staging_.commit()) {
    last_error_ = staging_.lastError().text();
    staging_.rollback();
    db_.rollback();
    return false;
  }
  if (db_.commit()) return true;
  last_error_ = db_.lastError().text();
  db_.rollback();
  return false;
}

void ShareQueue::RollbackBatch() {
  if (!in_batch_) return;
  in_batch_ = false;
  staging_.rollback();
  db_.rollback();
}

std::optional<int> ShareQueue::Enqueue(const QByteArray& frame, ReceptionTime received, const ShareStation& station,
                                       const QStringList& servers) {
  if (!enqueue_ && !PrepareEnqueue()) return std::nullopt;
  const bool own_transaction = !in_batch_;
  if (own_transaction && !db_.transaction()) {
    last_error_ = db_.lastError().text();
    return std::nullopt;
  }
  const std::optional<int> added =
      Insert(frame.constData(), static_cast<int>(frame.size()), Millis(received), station.callsign.toUtf8(), station, servers);
  if (!added) {
    if (own_transaction) {
      db_.rollback();
    } else {
      RollbackBatch();
    }
    return std::nullopt;
  }
  if (own_transaction && !db_.commit()) {
    last_error_ = db_.lastError().text();
    db_.rollback();
    return std::nullopt;
  }
  return added;
}

std::optional<int> ShareQueue::Insert(const char* frame, int frame_size, std::int64_t received_ms, const QByteArray& source,
                                      const ShareStation& station, const QStringList& servers) {
  // A capture queues a beacon every few microseconds: one statement prepared once and bound per
  // row, where a QSqlQuery took several times as long.
  sqlite3_stmt* const insert = enqueue_;
  sqlite3_bind_blob(insert, 1, frame, frame_size, SQLITE_STATIC);
  sqlite3_bind_int64(insert, 2, received_ms);
  sqlite3_bind_text(insert, 3, source.constData(), static_cast<int>(source.size()), SQLITE_STATIC);
  sqlite3_bind_double(insert, 4, station.location.latitude);
  sqlite3_bind_double(insert, 5, station.location.longitude);
  sqlite3_bind_int64(insert, 6, station.norad_id);
  int added = 0;
  for (const QString& server : servers) {
    const QByteArray address = server.toUtf8();
    sqlite3_bind_text(insert, 7, address.constData(), static_cast<int>(address.size()), SQLITE_STATIC);
    const QByteArray hash = QueuedRowHash({{frame, static_cast<std::size_t>(frame_size)},
                                           received_ms,
                                           {source.constData(), static_cast<std::size_t>(source.size())},
                                           station.location.latitude,
                                           station.location.longitude,
                                           station.norad_id,
                                           {address.constData(), static_cast<std::size_t>(address.size())}});
    sqlite3_bind_blob(insert, 8, hash.constData(), static_cast<int>(hash.size()), SQLITE_STATIC);
    const int step = sqlite3_step(insert);
    const int changes = sqlite3_changes(handle_);
    if (step != SQLITE_DONE) last_error_ = QString::fromUtf8(sqlite3_errmsg(handle_));
    sqlite3_reset(insert);
    if (step != SQLITE_DONE) {
      sqlite3_clear_bindings(insert);
      return std::nullopt;
    }
    added += changes > 0 ? 1 : 0;
  }
  // The bound texts and blob are borrowed: nothing may point at them once this returns.
  sqlite3_clear_bindings(insert);
  return added;
}

bool ShareQueue::Stage(const StagedBeacons& beacons, const ShareStation& station, const QStringList& servers) {
  if (beacons.Empty()) return true;
  return StageRow(QStringLiteral("share_staged"), {QStringLiteral("beacons")}, {beacons.Bytes()}, beacons.Count(), station,
                  servers);
}

bool ShareQueue::StageRange(const StagedRange& range, const ShareStation& station, const QStringList& servers) {
  if (range.beacons == 0) return true;
  return StageRow(QStringLiteral("share_staged_ranges"),
                  {QStringLiteral("recording"), QStringLiteral("start_point"), QStringLiteral("end_offset")},
                  {range.recording, PointBytes(range.start), static_cast<qlonglong>(range.end)}, range.beacons, station, servers);
}

bool ShareQueue::StageRow(const QString& table, const QStringList& columns, const QVariantList& values, std::int64_t beacons,
                          const ShareStation& station, const QStringList& servers) {
  QSqlQuery stage(staging_);
  stage.prepare(
      QStringLiteral("INSERT INTO %1 (source, latitude, longitude, norad_id, servers, rows, %2) VALUES (?, ?, ?, ?, ?, ?%3)")
          .arg(table, columns.join(QStringLiteral(", ")), QStringLiteral(", ?").repeated(columns.size())));
  stage.addBindValue(station.callsign);
  stage.addBindValue(station.location.latitude);
  stage.addBindValue(station.location.longitude);
  stage.addBindValue(static_cast<qlonglong>(station.norad_id));
  stage.addBindValue(ServersJson(servers));
  stage.addBindValue(static_cast<qlonglong>(beacons * servers.size()));
  for (const QVariant& value : values) stage.addBindValue(value);
  if (stage.exec()) return true;
  last_error_ = stage.lastError().text();
  // As a failed Enqueue does: the batch's rows go with it.
  RollbackBatch();
  return false;
}

bool ShareQueue::ForEachInRange(const QString& recording, const LoadPoint& start, std::int64_t end,
                                const std::function<void(const QByteArray&, std::int64_t)>& each) {
  QFile file(QDir(recordings_).filePath(recording));
  const std::int64_t size = end - start.offset;
  QByteArray bytes;
  const bool readable = IsKeptName(recording) && size >= 0 && start.offset >= 0;
  if (readable && file.open(QIODevice::ReadOnly) && file.seek(start.offset)) bytes = file.read(size);
  if (!readable || bytes.size() != size) {
    last_error_ = QStringLiteral("staged beacons are lost: the kept recording %1 is gone or cut short").arg(file.fileName());
    return false;
  }
  CaptureLoader loader;
  loader.ResumeLoad(start);
  DatedFrames frames(each);
  BeaconSink* const sinks[] = {&frames};
  loader.Feed({reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())}, sinks);
  return true;
}

void ShareQueue::ForgetRecording(const QString& name) {
  ForgetKeptRecording(recordings_, name, [&] {
    QSqlQuery uses(staging_);
    uses.prepare(QStringLiteral("SELECT 1 FROM share_staged_ranges WHERE recording = ? LIMIT 1"));
    uses.addBindValue(name);
    return uses.exec() && !uses.next() && !uses.lastError().isValid();
  });
}

bool ShareQueue::StagedRangesLeft() {
  QSqlQuery any(staging_);
  return any.exec(QStringLiteral("SELECT 1 FROM share_staged_ranges LIMIT 1")) && any.next();
}

void ShareQueue::ForgetRecordings() {
  const QStringList names = QDir(recordings_).entryList(QDir::Files | QDir::Hidden | QDir::System);
  for (const QString& name : names) ForgetRecording(name);
}

std::optional<std::int64_t> ShareQueue::QueueStagedRange() {
  QSqlQuery next(staging_);
  next.setForwardOnly(true);
  if (!next.exec(QStringLiteral("SELECT id, source, latitude, longitude, norad_id, servers, rows, recording, start_point, "
                                "end_offset FROM share_staged_ranges ORDER BY id LIMIT 1"))) {
    last_error_ = next.lastError().text();
    return std::nullopt;
  }
  if (!next.next()) return 0;
  const qlonglong id = next.value(0).toLongLong();
  // Named, not bound: the lambda below takes them, which clang before 16 refuses for bindings.
  const std::pair<ShareStation, QStringList> staged = StagedStation(next, 1);
  const ShareStation& station = staged.first;
  const QStringList& servers = staged.second;
  const qlonglong row_count = next.value(6).toLongLong();
  const QString recording = next.value(7).toString();
  const std::optional<LoadPoint> start = PointOf(next.value(8).toByteArray());
  const std::int64_t end = next.value(9).toLongLong();
  next.finish();
  if (!Exec(QStringLiteral("BEGIN IMMEDIATE"))) return std::nullopt;
  const QByteArray source = station.callsign.toUtf8();
  bool inserted = true;
  const bool read =
      start && ForEachInRange(recording, *start, end, [&](const QByteArray& frame, std::int64_t received_ms) {
        inserted = inserted &&
                   Insert(frame.constData(), static_cast<int>(frame.size()), received_ms, source, station, servers).has_value();
      });
  if (!start) last_error_ = QStringLiteral("a staged range of %1 is damaged").arg(recording);
  // A range that cannot be read never can be: it goes, with the reason in LastError, rather than
  // hold up every beacon staged after it.
  const bool committed = read && inserted && Exec(QStringLiteral("COMMIT"));
  if (!committed) {
    const QString error = last_error_;
    Exec(QStringLiteral("ROLLBACK"));
    last_error_ = error;
    if (read) return std::nullopt;
  }
  QSqlQuery remove(staging_);
  remove.prepare(QStringLiteral("DELETE FROM share_staged_ranges WHERE id = ?"));
  remove.addBindValue(id);
  if (!remove.exec()) {
    last_error_ = remove.lastError().text();
    return std::nullopt;
  }
  ForgetRecording(recording);
  return committed ? row_count : 0;
}

std::optional<std::int64_t> ShareQueue::QueueAllStaged() { return QueueStaged(std::numeric_limits<std::int64_t>::max()); }

std::optional<std::int64_t> ShareQueue::QueueStaged(std::int64_t rows) {
  // Inside a caller's batch a failure here would take the caller's rows back with it.
  if (in_batch_) return 0;
  if (!enqueue_ && !PrepareEnqueue()) return std::nullopt;
  std::int64_t queued = 0;
  while (queued < rows) {
    QSqlQuery next(staging_);
    next.setForwardOnly(true);
    if (!next.exec(QStringLiteral(
            "SELECT id, source, latitude, longitude, norad_id, servers, rows, beacons FROM share_staged ORDER BY id LIMIT 1"))) {
      last_error_ = next.lastError().text();
      return std::nullopt;
    }
    if (!next.next()) {
      // Then the ranges, oldest first.
      const std::optional<std::int64_t> range_rows = QueueStagedRange();
      if (!range_rows) return std::nullopt;
      if (*range_rows == 0 && !StagedRangesLeft()) break;
      queued += *range_rows;
      continue;
    }
    const qlonglong id = next.value(0).toLongLong();
    const std::pair<ShareStation, QStringList> staged = StagedStation(next, 1);
    const ShareStation& station = staged.first;
    const QStringList& servers = staged.second;
    const qlonglong row_count = next.value(6).toLongLong();
    const QByteArray beacons = next.value(7).toByteArray();
    next.finish();
    // Into the queue first, synced, and only then out of the staging file: a crash between the
    // two leaves the row staged, and queueing it again adds nothing (nor anything already sent).
    if (!Exec(QStringLiteral("BEGIN IMMEDIATE"))) return std::nullopt;
    const QByteArray source = station.callsign.toUtf8();
    bool inserted = true;
    ForEachStaged(beacons, [&](const char* frame, int size, std::int64_t received_ms) {
      inserted = inserted && Insert(frame, size, received_ms, source, station, servers).has_value();
    });
    if (!inserted || !Exec(QStringLiteral("COMMIT"))) {
      const QString error = last_error_;
      Exec(QStringLiteral("ROLLBACK"));
      last_error_ = error;
      return std::nullopt;
    }
    QSqlQuery remove(staging_);
    remove.prepare(QStringLiteral("DELETE FROM share_staged WHERE id = ?"));
    remove.addBindValue(id);
    if (!remove.exec()) {
      last_error_ = remove.lastError().text();
      return std::nullopt;
    }
    queued += row_count;
  }
  return queued;
}

bool ShareQueue::PrepareEnqueue() {
  handle_ = SqliteHandle(db_);
  static constexpr char kSql[] =
      "INSERT OR IGNORE INTO share_queue (frame, received_ms, source, latitude, longitude, norad_id, server, "
      "next_attempt_ms, row_hash) SELECT ?1, ?2, ?3, ?4, ?5, ?6, ?7, 0, ?8 "
      "WHERE NOT EXISTS (SELECT 1 FROM share_sent WHERE received_ms = ?2 AND source = ?3 AND server = ?7 "
      "AND frame = ?1)";
  if (handle_ && sqlite3_prepare_v3(handle_, kSql, -1, SQLITE_PREPARE_PERSISTENT, &enqueue_, nullptr) == SQLITE_OK) {
    return true;
  }
  last_error_ = handle_ ? QString::fromUtf8(sqlite3_errmsg(handle_)) : QStringLiteral("the share queue is not open");
  sqlite3_finalize(enqueue_);
  enqueue_ = nullptr;
  return false;
}

std::vector<QueuedBeacon> ShareQueue::Due(const QString& server, ReceptionTime now, int limit) {
  std::vector<QueuedBeacon> rows = DueRows(server, now, limit);
  // Staged beacons are queued no further ahead of the sending than this: queueing a row costs
  // several times what staging it did.
  if (std::cmp_less(rows.size(), limit)) {
    const std::optional<std::int64_t> queued = QueueStaged(limit - static_cast<std::int64_t>(rows.size()));
    if (queued.value_or(0) > 0) rows = DueRows(server, now, limit);
  }
  return rows;
}

std::vector<QueuedBeacon> ShareQueue::DueRows(const QString& server, ReceptionTime now, int limit) {
  QSqlQuery query(db_);
  // The unary + keeps SQLite off share_queue_due, which would find the due rows but not their order.
  query.prepare(QStringLiteral("SELECT %1, row_hash FROM share_queue WHERE server = ? AND failed = 0 AND +next_attempt_ms <= ? "
                               "AND id NOT IN (SELECT id FROM share_set_aside) ORDER BY received_ms, id LIMIT ?")
                    .arg(QLatin1String(kRowColumns)));
  query.addBindValue(server);
  query.addBindValue(static_cast<qlonglong>(Millis(now)));
  query.addBindValue(limit);
  std::vector<QueuedBeacon> rows;
  if (!query.exec()) {
    last_error_ = query.lastError().text();
    return rows;
  }
  while (query.next()) rows.push_back(RowOf(query, true));
  return rows;
}

std::optional<ReceptionTime> ShareQueue::NextAttempt(const QString& server) {
  QSqlQuery query(db_);
  query.prepare(
      QStringLiteral("SELECT min(next_attempt_ms) FROM share_queue WHERE server = ? AND failed = 0 "
                     "AND id NOT IN (SELECT id FROM share_set_aside)"));
  query.addBindValue(server);
  if (!query.exec() || !query.next() || query.value(0).isNull()) return std::nullopt;
  return FromMillis(query.value(0).toLongLong());
}

std::vector<QueuedBeacon> ShareQueue::All() {
  QSqlQuery query(db_);
  std::vector<QueuedBeacon> rows;
  if (!query.exec(QStringLiteral("SELECT %1, row_hash, share_set_aside.reason FROM share_queue LEFT JOIN share_set_aside "
                                 "USING (id) ORDER BY failed, server, received_ms, id")
                      .arg(QLatin1String(kRowColumns)))) {
    last_error_ = query.lastError().text();
    return rows;
  }
  while (query.next()) {
    rows.push_back(RowOf(query, true));
    if (!query.value(13).isNull()) {
      rows.back().failed = rows.back().set_aside = true;
      rows.back().last_error = query.value(13).toString();
    }
  }
  if (query.lastError().isValid()) last_error_ = query.lastError().text();
  std::vector<QueuedBeacon> staged = StagedRows();
  rows.insert(rows.end(), std::make_move_iterator(staged.begin()), std::make_move_iterator(staged.end()));
  std::stable_sort(rows.begin(), rows.end(), [](const QueuedBeacon& a, const QueuedBeacon& b) {
    return std::tie(a.failed, a.server, a.received) < std::tie(b.failed, b.server, b.received);
  });
  return rows;
}

std::vector<QueuedBeacon> ShareQueue::StagedRows() {
  std::vector<QueuedBeacon> rows;
  QSqlQuery query(staging_);
  query.setForwardOnly(true);
  if (!query.exec(
          QStringLiteral("SELECT source, latitude, longitude, norad_id, servers, beacons FROM share_staged ORDER BY id"))) {
    last_error_ = query.lastError().text();
    return rows;
  }
  QueuedBeacon row;
  QStringList servers;
  const auto add = [&](const QByteArray& frame, std::int64_t received_ms) {
    row.frame = frame;
    row.received = FromMillis(received_ms);
    for (const QString& server : servers) {
      row.server = server;
      rows.push_back(row);
    }
  };
  const auto station_of = [&](const QSqlQuery& staged) { std::tie(row.station, servers) = StagedStation(staged, 0); };
  while (query.next()) {
    station_of(query);
    ForEachStaged(query.value(5).toByteArray(),
                  [&](const char* frame, int size, std::int64_t received_ms) { add(QByteArray(frame, size), received_ms); });
  }
  QSqlQuery ranges(staging_);
  ranges.setForwardOnly(true);
  if (!ranges.exec(QStringLiteral("SELECT source, latitude, longitude, norad_id, servers, recording, start_point, end_offset "
                                  "FROM share_staged_ranges ORDER BY id"))) {
    last_error_ = ranges.lastError().text();
    return rows;
  }
  while (ranges.next()) {
    station_of(ranges);
    if (const std::optional<LoadPoint> start = PointOf(ranges.value(6).toByteArray())) {
      ForEachInRange(ranges.value(5).toString(), *start, ranges.value(7).toLongLong(), add);
    }
  }
  return rows;
}

ShareCounts ShareQueue::Counts() {
  QSqlQuery query(db_);
  QSqlQuery counts_aside(db_);
  ShareCounts counts;
  if (!query.exec(QStringLiteral("SELECT failed, count(*) FROM share_queue GROUP BY failed")) ||
      !counts_aside.exec(
          QStringLiteral("SELECT failed, count(*) FROM share_queue JOIN share_set_aside USING (id) GROUP BY failed"))) {
    last_error_ = (query.lastError().isValid() ? query.lastError() : counts_aside.lastError()).text();
    return counts;
  }
  while (query.next()) {
    (query.value(0).toBool() ? counts.failed : counts.waiting) = query.value(1).toLongLong();
  }
  while (counts_aside.next()) {
    // Counted as failed, wherever they were.
    const std::int64_t aside = counts_aside.value(1).toLongLong();
    counts.set_aside += aside;
    if (!counts_aside.value(0).toBool()) {
      counts.waiting -= aside;
      counts.failed += aside;
    }
  }
  QSqlQuery staged(staging_);
  if (!staged.exec(QStringLiteral("SELECT (SELECT coalesce(sum(rows), 0) FROM share_staged) + "
                                  "(SELECT coalesce(sum(rows), 0) FROM share_staged_ranges)")) ||
      !staged.next()) {
    last_error_ = staged.lastError().text();
    return counts;
  }
  counts.waiting += staged.value(0).toLongLong();
  return counts;
}

bool ShareQueue::Remove(std::int64_t id) {
  return Settle([&] {
    // Remembered and taken out together: a crash between the two must not let it be queued again
    // nor sent twice.
    const bool own_transaction = !in_batch_;
    if (own_transaction && !db_.transaction()) {
      last_error_ = db_.lastError().text();
      return false;
    }
    QSqlQuery remember(db_);
    remember.prepare(
        QStringLiteral("INSERT OR IGNORE INTO share_sent (frame, received_ms, source, server) "
                       "SELECT frame, received_ms, source, server FROM share_queue WHERE id = ?"));
    remember.addBindValue(static_cast<qlonglong>(id));
    QSqlQuery remove(db_);
    remove.prepare(QStringLiteral("DELETE FROM share_queue WHERE id = ?"));
    remove.addBindValue(static_cast<qlonglong>(id));
    if (!remember.exec() || !remove.exec()) {
      last_error_ = (remember.lastError().isValid() ? remember.lastError() : remove.lastError()).text();
      if (own_transaction) db_.rollback();
      return false;
    }
    if (own_transaction && !db_.commit()) {
      last_error_ = db_.lastError().text();
      db_.rollback();
      return false;
    }
    return true;
  });
}

bool ShareQueue::RemoveAll(const std::vector<std::int64_t>& ids) {
  return Settle([&] {
    if (!BeginBatch()) return false;
    for (const std::int64_t id : ids) {
      if (!Remove(id)) {
        RollbackBatch();
        return false;
      }
    }
    return CommitBatch();
  });
}

bool ShareQueue::Retry(std::int64_t id, ReceptionTime next_attempt, const QString& error) {
  QSqlQuery query(db_);
  query.prepare(
      QStringLiteral("UPDATE share_queue SET attempts = attempts + 1, next_attempt_ms = ?, last_error = ? WHERE id = ?"));
  query.addBindValue(static_cast<qlonglong>(Millis(next_attempt)));
  query.addBindValue(error);
  query.addBindValue(static_cast<qlonglong>(id));
  return Settle([&] {
    if (query.exec()) return true;
    last_error_ = query.lastError().text();
    return false;
  });
}

bool ShareQueue::Fail(std::int64_t id, const QString& error) {
  QSqlQuery query(db_);
  query.prepare(QStringLiteral("UPDATE share_queue SET attempts = attempts + 1, failed = 1, last_error = ? WHERE id = ?"));
  query.addBindValue(error);
  query.addBindValue(static_cast<qlonglong>(id));
  return Settle([&] {
    if (query.exec()) return true;
    last_error_ = query.lastError().text();
    return false;
  });
}

}  // namespace qib2
