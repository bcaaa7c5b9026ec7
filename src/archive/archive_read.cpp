#include "archive/archive_read.h"

#include <QSqlError>
#include <QSqlQuery>
#include <cstring>
#include <limits>

namespace qib2 {
namespace {

constexpr std::int64_t kAskEvery = 4096;

// The rows come in time order through the index of beacons by time, and a damaged page of that
// index (in a SQLite file) hides rows without an error. The table itself, counted without any
// index, must hold as many as the read found; a server keeps its indexes whole itself.
void CheckAgainstTable(Archive& archive, ArchiveRead& read) {
  if (archive.Location().IsPostgres()) return;
  QSqlQuery count(archive.Database());
  count.setForwardOnly(true);
  if (!count.exec(QStringLiteral("SELECT count(*) FROM beacons NOT INDEXED")) || !count.next()) {
    read.error = SqlError(count);
    return;
  }
  const std::int64_t stored = count.value(0).toLongLong();
  const auto found = read.beacons + static_cast<std::int64_t>(read.damaged.size());
  if (found == stored) return;
  read.error = QStringLiteral(
                   "the archive's index of beacons by time is damaged: it leads to %1 of the %2 beacons stored "
                   "(sqlite3 FILE REINDEX rebuilds it)")
                   .arg(found)
                   .arg(stored);
  read.file_damaged = true;
  archive.NoteDamage();
}

}  // namespace

ArchiveRead ReadArchive(Archive& archive, const FcpuRange& range, BeaconSink& sink,
                        const std::function<bool(std::int64_t)>& keep_going) {
  ArchiveRead read;
  QSqlQuery query(archive.Database());
  // Forward only: the rows stream through, memory stays flat at any size.
  query.setForwardOnly(true);
  query.prepare(QStringLiteral(
      "SELECT id, fcpu_time, hash, frame FROM beacons WHERE fcpu_time >= ? AND fcpu_time <= ? ORDER BY fcpu_time, id"));
  query.addBindValue(range.from.value_or(std::numeric_limits<std::int32_t>::min()));
  query.addBindValue(range.to.value_or(std::numeric_limits<std::int32_t>::max()));
  if (!query.exec()) {
    read.error = SqlError(query);
    return read;
  }
  StoredBeaconCheck check;
  BeaconFrame frame;
  std::int64_t rows = 0;
  bool stopped = false;
  while (query.next()) {
    const std::int64_t fcpu_time = query.value(1).toLongLong();
    const QByteArray hash = query.value(2).toByteArray();
    const QByteArray bytes = query.value(3).toByteArray();
    bool whole = bytes.size() == static_cast<qsizetype>(frame.size());
    if (whole) {
      std::memcpy(frame.data(), bytes.constData(), frame.size());
      whole = check.Whole({reinterpret_cast<const std::uint8_t*>(hash.constData()), static_cast<std::size_t>(hash.size())},
                          fcpu_time, frame);
    }
    if (whole) {
      sink.Add(++read.beacons, frame);
    } else {
      read.damaged.push_back({query.value(0).toLongLong(), fcpu_time});
    }
    if (keep_going && ++rows % kAskEvery == 0 && !keep_going(read.beacons)) {
      stopped = true;
      break;
    }
  }
  if (query.lastError().isValid()) {
    read.error = SqlError(query);
    // SQLite's code for a malformed page (a server's codes are no numbers).
    bool number = false;
    const int code = query.lastError().nativeErrorCode().toInt(&number);
    read.file_damaged = !archive.Location().IsPostgres() && number && (code & 0xff) == 11;
    if (read.file_damaged) archive.NoteDamage();
    return read;
  }
  query.finish();
  if (!stopped && !range.from && !range.to) CheckAgainstTable(archive, read);
  return read;
}

}  // namespace qib2
