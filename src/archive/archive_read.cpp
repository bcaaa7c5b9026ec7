#include "archive/archive_read.h"

#include <QSqlError>
#include <QSqlQuery>
#include <cstring>
#include <limits>

namespace qib2 {
namespace {

constexpr std::int64_t kAskEvery = 4096;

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
    if (keep_going && ++rows % kAskEvery == 0 && !keep_going(read.beacons)) break;
  }
  if (query.lastError().isValid()) {
    read.error = SqlError(query);
    // SQLite's code for a malformed page (a server's codes are no numbers).
    bool number = false;
    const int code = query.lastError().nativeErrorCode().toInt(&number);
    read.file_damaged = !archive.Location().IsPostgres() && number && (code & 0xff) == 11;
    if (read.file_damaged) archive.NoteDamage();
  }
  return read;
}

}  // namespace qib2
