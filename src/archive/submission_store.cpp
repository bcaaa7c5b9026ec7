#include "archive/submission_store.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <iterator>
#include <optional>
#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "archive/archive_backend.h"
#include "archive/archive_schema.h"
#include "archive/beacon_row.h"
#include "archive/sqlite_handle.h"
#include "beacon/decode.h"

namespace qib2 {
namespace {

// A checkpoint once the WAL holds this much: each copy stays short, and a page that commits write
// again and again is copied once for many of them.
constexpr int kCheckpointBytes = 16 * 1024 * 1024;

// Rows a statement takes at most: a batch of a few hundred reports is a few statements, each one
// round trip to a server, whatever the number of stations in it.
constexpr std::size_t kRows = 100;

enum class Statement : unsigned char {
  kFindBeacons,    // id, hash, and capture and time of each reception, of the beacons among `rows` keys
  kAddBeacons,     // `rows` beacons, skipping those there: id, hash of those added
  kAddReceptions,  // `rows` receptions, skipping those there: beacon, row and time of those added
  kFindStation,    // a station's captures row
  kAddStation,     // a station's captures row, made unless there: its id
};

// What PostgreSQL calls a transaction that lost to another writer: a serialization failure, a
// deadlock, and a key another writer took first. The batch is stored again from the start, and
// then finds the other writer's rows.
constexpr const char* kLostToAnotherWriter[] = {"40001", "40P01", "23505"};
constexpr int kAttempts = 8;

QString List(std::size_t rows, const QString& row) {
  QString sql;
  for (std::size_t r = 0; r < rows; ++r) {
    if (r > 0) sql += QStringLiteral(", ");
    sql += row;
  }
  return sql;
}

QString SqlOf(Statement statement, std::size_t rows) {
  switch (statement) {
    case Statement::kFindBeacons:
      // A beacon has a reception from each station that heard it: a few rows each.
      return QStringLiteral(
                 "SELECT b.id, b.hash, r.capture_id, r.received_ms FROM beacons b LEFT JOIN receptions r ON r.beacon_id = b.id "
                 "WHERE b.hash IN (%1)")
          .arg(List(rows, QStringLiteral("?")));
    case Statement::kAddBeacons:
      // Another writer may have added one of them since it was looked for.
      return BeaconInsertSql(rows) + QStringLiteral(" RETURNING id, hash");
    case Statement::kAddReceptions:
      return QStringLiteral(
                 "INSERT INTO receptions (beacon_id, capture_id, beacon_number, received_ms, latitude, longitude) VALUES %1 "
                 "ON CONFLICT (beacon_id, capture_id, received_ms) WHERE %2 DO NOTHING RETURNING beacon_id, capture_id, "
                 "received_ms")
          .arg(List(rows, QStringLiteral("(?, ?, NULL, ?, ?, ?)")), StationReceptionCondition());
    case Statement::kFindStation:
      return QStringLiteral("SELECT id FROM captures WHERE path = ? AND station = ? AND %1").arg(StationRowCondition());
    case Statement::kAddStation:
      return QStringLiteral(
                 "INSERT INTO captures (path, size, content_hash, station, started_at) VALUES (?, 0, NULL, ?, ?) "
                 "ON CONFLICT (path, station) WHERE %1 DO NOTHING RETURNING id")
          .arg(StationRowCondition());
  }
  return {};
}

QByteArray KeyBytes(const BeaconHashBytes& key) {
  return {reinterpret_cast<const char*>(key.data()), static_cast<qsizetype>(key.size())};
}

QByteArray FrameBytes(const BeaconFrame& frame) {
  return QByteArray::fromRawData(reinterpret_cast<const char*>(frame.data()), static_cast<qsizetype>(frame.size()));
}

// A reception as the archive tells one station's reports apart: which beacon, which station's row,
// heard when.
using ReceptionKey = std::tuple<std::int64_t, std::int64_t, std::int64_t>;

}  // namespace

// Everything a batch needs beyond the archive: the statements, prepared once for each number of
// rows and kept across batches, and each station's row, read from the archive at the station's
// first report.
//
// Other writers may store into the same archive at the same time. Every row a batch adds has a
// key that only one of them can take (a beacon's content, a station's name, a reception's beacon,
// row and time), and the batch skips what another took first. Each batch takes its keys in one
// order (stations by name, beacons by key), so two batches wait for each other rather than
// deadlock; a batch that loses anyway is stored again. A station's row counts nothing: servers
// would all update the row of a busy station in every batch, each waiting for the other's commit;
// its receptions are counted where they are read.
class SubmissionStore::Writer {
 public:
  explicit Writer(Archive& archive) : archive_(archive) {}

  StoredReports Store(std::span<const StationReport> reports) {
    StoredReports stored;
    if (reports.empty()) return stored;
    for (int attempt = 1;; ++attempt) {
      lost_ = false;
      if (!archive_.Begin(error_)) return Failed();
      batch_stations_.clear();
      if (!StoreInTransaction(reports, stored.outcomes)) {
        archive_.Rollback();
        if (lost_ && attempt < kAttempts) {
          stations_.clear();
          error_.clear();
          continue;
        }
        return Failed();
      }
      if (!archive_.Commit(error_)) return Failed();
      for (auto& [station, row] : batch_stations_) stations_.insert_or_assign(station, row);
      return stored;
    }
  }

 private:
  struct StationRow {
    std::int64_t id = 0;
  };

  StoredReports Failed() {
    // The rows known may be the batch's, rolled back: read again when next needed.
    stations_.clear();
    StoredReports failed;
    failed.error = error_.isEmpty() ? QStringLiteral("the archive did not take the reports") : error_;
    error_.clear();
    return failed;
  }

  bool StoreInTransaction(std::span<const StationReport> reports, std::vector<ReportOutcome>& outcomes) {
    const std::size_t n = reports.size();
    std::map<QString, StationRow*> by_name;
    for (const StationReport& report : reports) by_name.emplace(report.station, nullptr);
    for (auto& [station, row] : by_name) {
      row = Station(station);
      if (!row) return false;
    }
    std::vector<StationRow*> rows(n);
    for (std::size_t i = 0; i < n; ++i) rows[i] = by_name.at(reports[i].station);

    // Each distinct beacon once: its key, and the first report of it.
    std::vector<QByteArray> keys(n);
    QHash<QByteArray, std::size_t> first_report;
    std::vector<QByteArray> distinct;
    for (std::size_t i = 0; i < n; ++i) {
      keys[i] = KeyBytes(hasher_.Hash(reports[i].frame));
      if (!first_report.contains(keys[i])) {
        first_report.insert(keys[i], i);
        distinct.push_back(keys[i]);
      }
    }
    std::sort(distinct.begin(), distinct.end());
    QHash<QByteArray, std::int64_t> beacon_ids;
    std::set<ReceptionKey> heard;
    if (!FindBeacons(distinct, beacon_ids, heard)) return false;

    std::vector<std::size_t> missing;
    for (const QByteArray& key : distinct) {
      if (!beacon_ids.contains(key)) missing.push_back(first_report.value(key));
    }
    QHash<QByteArray, std::int64_t> added;
    if (!AddBeacons(reports, keys, rows, missing, added)) return false;
    if (static_cast<std::size_t>(added.size()) < missing.size()) {
      // Taken by another writer in between: known beacons after all.
      std::vector<QByteArray> taken;
      for (const std::size_t i : missing) {
        if (!added.contains(keys[i])) taken.push_back(keys[i]);
      }
      if (!FindBeacons(taken, beacon_ids, heard)) return false;
    }
    for (auto it = added.cbegin(); it != added.cend(); ++it) beacon_ids.insert(it.key(), it.value());

    // Each report's reception, unless the archive or the batch holds it.
    std::vector<std::optional<ReceptionKey>> reception_of(n);
    // In the order reported, which is the order of receptions at one time: two servers take the
    // same reception only when a report is sent again, and a deadlock of that is stored again.
    std::vector<std::pair<ReceptionKey, std::size_t>> new_receptions;  // and the report that brings it
    for (std::size_t i = 0; i < n; ++i) {
      const auto id_of = beacon_ids.constFind(keys[i]);
      if (id_of == beacon_ids.cend()) {
        error_ = QStringLiteral("a beacon of the batch is neither in the archive nor added");
        return false;
      }
      const ReceptionKey key{id_of.value(), rows[i]->id, reports[i].received.time_since_epoch().count()};
      if (!heard.emplace(key).second) continue;
      reception_of[i] = key;
      new_receptions.emplace_back(key, i);
    }
    std::set<ReceptionKey> stored;
    if (!AddReceptions(reports, new_receptions, stored)) return false;

    outcomes.clear();
    outcomes.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      // Another writer may have stored the same report in between.
      if (!reception_of[i] || !stored.contains(*reception_of[i])) {
        outcomes.push_back(ReportOutcome::kDuplicate);
        continue;
      }
      const bool new_beacon = added.contains(keys[i]) && first_report.value(keys[i]) == i;
      outcomes.push_back(new_beacon ? ReportOutcome::kNewBeacon : ReportOutcome::kNewReception);
    }
    return true;
  }

  // The station's row, made in the batch at its first report unless another writer made it.
  StationRow* Station(const QString& station) {
    if (const auto known = stations_.find(station); known != stations_.end()) {
      return &batch_stations_.emplace(station, StationRow{known->second.id}).first->second;
    }
    QSqlQuery* add = Prepared(Statement::kAddStation, 1);
    if (!add) return nullptr;
    add->bindValue(0, SourceOf(station));
    add->bindValue(1, station);
    add->bindValue(2, QDateTime::currentSecsSinceEpoch());
    if (!Exec(*add)) return nullptr;
    StationRow row;
    if (add->next()) {
      row.id = add->value(0).toLongLong();
      add->finish();
    } else {
      add->finish();
      QSqlQuery* find = Prepared(Statement::kFindStation, 1);
      if (!find) return nullptr;
      find->bindValue(0, SourceOf(station));
      find->bindValue(1, station);
      if (!Exec(*find)) return nullptr;
      if (!find->next()) {
        error_ = QStringLiteral("no captures row found or made for %1").arg(station);
        return nullptr;
      }
      row.id = find->value(0).toLongLong();
      find->finish();
    }
    return &batch_stations_.emplace(station, row).first->second;
  }

  // The ids of the beacons among `keys` that the archive holds, and their receptions of a known
  // time.
  bool FindBeacons(const std::vector<QByteArray>& keys, QHash<QByteArray, std::int64_t>& ids, std::set<ReceptionKey>& heard) {
    for (std::size_t first = 0; first < keys.size(); first += kRows) {
      const std::size_t rows = std::min(kRows, keys.size() - first);
      QSqlQuery* find = Prepared(Statement::kFindBeacons, rows);
      if (!find) return false;
      for (std::size_t r = 0; r < rows; ++r) find->bindValue(static_cast<int>(r), keys[first + r]);
      if (!Exec(*find)) return false;
      while (find->next()) {
        const std::int64_t id = find->value(0).toLongLong();
        ids.insert(find->value(1).toByteArray(), id);
        // A reception of no known time repeats none.
        if (!find->value(2).isNull() && !find->value(3).isNull()) {
          heard.emplace(id, find->value(2).toLongLong(), find->value(3).toLongLong());
        }
      }
      find->finish();
    }
    return true;
  }

  // The beacons of reports[missing], each first heard by the station of that report.
  bool AddBeacons(std::span<const StationReport> reports, const std::vector<QByteArray>& keys,
                  const std::vector<StationRow*>& rows, const std::vector<std::size_t>& missing,
                  QHash<QByteArray, std::int64_t>& added) {
    const qlonglong now = QDateTime::currentSecsSinceEpoch();
    for (std::size_t first = 0; first < missing.size(); first += kRows) {
      const std::size_t count = std::min(kRows, missing.size() - first);
      QSqlQuery* add = Prepared(Statement::kAddBeacons, count);
      if (!add) return false;
      for (std::size_t r = 0; r < count; ++r) {
        const std::size_t i = missing[first + r];
        const BeaconFrame& frame = reports[i].frame;
        const int at = static_cast<int>(6 * r);
        add->bindValue(at, keys[i]);
        add->bindValue(at + 1, DecodeFcpuTime(frame));
        add->bindValue(at + 2, BeaconResetCount(frame));
        add->bindValue(at + 3, static_cast<qlonglong>(rows[i]->id));
        add->bindValue(at + 4, now);
        add->bindValue(at + 5, FrameBytes(frame));
      }
      if (!Exec(*add)) return false;
      while (add->next()) added.insert(add->value(1).toByteArray(), add->value(0).toLongLong());
      add->finish();
    }
    return true;
  }

  // The receptions, each brought by reports[i]; `stored` gets those the archive did not hold.
  bool AddReceptions(std::span<const StationReport> reports, const std::vector<std::pair<ReceptionKey, std::size_t>>& receptions,
                     std::set<ReceptionKey>& stored) {
    for (auto next = receptions.cbegin(); next != receptions.cend();) {
      const std::size_t rows = std::min<std::size_t>(kRows, static_cast<std::size_t>(std::distance(next, receptions.cend())));
      QSqlQuery* add = Prepared(Statement::kAddReceptions, rows);
      if (!add) return false;
      for (std::size_t r = 0; r < rows; ++r, ++next) {
        const auto& [key, i] = *next;
        const int at = static_cast<int>(5 * r);
        add->bindValue(at, static_cast<qlonglong>(std::get<0>(key)));
        add->bindValue(at + 1, static_cast<qlonglong>(std::get<1>(key)));
        add->bindValue(at + 2, static_cast<qlonglong>(std::get<2>(key)));
        add->bindValue(at + 3, reports[i].latitude);
        add->bindValue(at + 4, reports[i].longitude);
      }
      if (!Exec(*add)) return false;
      while (add->next()) stored.emplace(add->value(0).toLongLong(), add->value(1).toLongLong(), add->value(2).toLongLong());
      add->finish();
    }
    return true;
  }

  QSqlQuery* Prepared(Statement statement, std::size_t rows) {
    std::unique_ptr<QSqlQuery>& query = prepared_[{statement, rows}];
    if (query) return query.get();
    auto made = std::make_unique<QSqlQuery>(archive_.Database());
    made->setForwardOnly(true);
    if (!made->prepare(SqlOf(statement, rows))) {
      error_ = SqlError(*made);
      return nullptr;
    }
    query = std::move(made);
    return query.get();
  }

  bool Exec(QSqlQuery& query) {
    if (query.exec()) return true;
    error_ = SqlError(query);
    const QString code = query.lastError().nativeErrorCode();
    lost_ = std::any_of(std::begin(kLostToAnotherWriter), std::end(kLostToAnotherWriter),
                        [&code](const char* lost) { return code == QLatin1String(lost); });
    return false;
  }

  Archive& archive_;
  BeaconHasher hasher_;
  std::map<std::pair<Statement, std::size_t>, std::unique_ptr<QSqlQuery>> prepared_;
  std::unordered_map<QString, StationRow> stations_;        // as committed
  std::unordered_map<QString, StationRow> batch_stations_;  // those of the batch, as it goes
  QString error_;
  bool lost_ = false;  // the last statement failed because another writer went first
};

SubmissionStore::Opened SubmissionStore::Open(const ArchiveLocation& location) {
  Archive::Opened opened = Archive::Open(location, Archive::Access::kWrite);
  if (!opened.archive) return {nullptr, opened.error};
  return {std::unique_ptr<SubmissionStore>(new SubmissionStore(std::move(opened.archive))), {}};
}

SubmissionStore::SubmissionStore(std::unique_ptr<Archive> archive)
    : archive_(std::move(archive)), writer_(std::make_unique<Writer>(*archive_)) {
  sqlite3* const handle = SqliteHandle(archive_->Database());
  if (handle == nullptr) return;
  const int page_bytes = SqlitePageBytes(archive_->Database());
  if (page_bytes <= 0) return;
  // A long burst of stations can leave a WAL of up to a gigabyte: once it starts over, the file
  // is cut back to this.
  QSqlQuery(archive_->Database()).exec(QStringLiteral("PRAGMA journal_size_limit=%1").arg(4 * kCheckpointBytes));
  // Without its own checkpoints the archive keeps the writer's: slower answers, nothing lost.
  QString error;
  checkpointer_ = SqliteCheckpointer::Start(handle, archive_->Location().path, kCheckpointBytes / page_bytes, error);
}

SubmissionStore::~SubmissionStore() = default;

QString SubmissionStore::SourceOf(const QString& station) { return QStringLiteral("SiDS from %1").arg(station); }

StoredReports SubmissionStore::Store(std::span<const StationReport> reports) {
  QString error;
  if (!Connected(error)) return {{}, error};
  StoredReports stored = writer_->Store(reports);
  if (stored.error.isEmpty() || archive_->Reachable()) return stored;
  // The server went away since the last batch (a restart closes every connection): once more on a
  // new connection, which a server back already takes.
  lost_ = true;
  next_attempt_ = {};
  if (!Connected(error)) return {{}, error};
  return writer_->Store(reports);
}

bool SubmissionStore::Connected(QString& error) {
  if (!lost_) return true;
  const auto now = std::chrono::steady_clock::now();
  if (now < next_attempt_) {
    error = QStringLiteral("the database server cannot be reached; connecting again");
    return false;
  }
  next_attempt_ = now + std::chrono::seconds(1);
  writer_.reset();
  QString why;
  if (!archive_->Reconnect(why)) {
    error = QStringLiteral("the database server cannot be reached; connecting again: %1").arg(why);
    return false;
  }
  lost_ = false;
  writer_ = std::make_unique<Writer>(*archive_);
  return true;
}

}  // namespace qib2
