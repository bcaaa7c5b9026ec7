#include "archive/archive_export.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimeZone>
#include <cstring>
#include <limits>
#include <utility>

#include "files/csv_writer.h"

namespace qib2 {
namespace {

constexpr std::int64_t kAskEvery = 4096;

}  // namespace

std::optional<std::int32_t> ParseFcpuDateTime(const QString& text) {
  QString iso = text.trimmed();
  if (iso.endsWith(QLatin1Char('Z'))) iso.chop(1);
  if (iso.size() > 10 && iso.at(10) == QLatin1Char(' ')) iso[10] = QLatin1Char('T');
  QDateTime t;
  if (iso.size() == 10) {
    const QDate date = QDate::fromString(iso, Qt::ISODate);
    if (date.isValid()) t = QDateTime(date, QTime(0, 0), QTimeZone::utc());
  } else if (iso.size() >= 16 && !iso.contains(QLatin1Char('+')) && iso.lastIndexOf(QLatin1Char('-')) < 10) {
    const QDateTime local = QDateTime::fromString(iso, Qt::ISODate);
    if (local.isValid()) t = QDateTime(local.date(), local.time(), QTimeZone::utc());
  }
  if (!t.isValid()) return std::nullopt;
  const qint64 seconds = t.toSecsSinceEpoch();
  if (seconds < std::numeric_limits<std::int32_t>::min() || seconds > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(seconds);
}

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
  if (query.lastError().isValid()) read.error = SqlError(query);
  return read;
}

ArchiveExport ExportArchiveCsv(Archive& archive, const FcpuRange& range, const QString& path, const TextFormats& formats) {
  ArchiveExport result;
  // The archive file itself is the one file the export must never replace.
  CsvWriter csv(formats, path, archive.IsPostgres() ? QString() : archive.Location().path);
  if (!csv.Open()) {
    result.csv = {false, path, csv.Error()};
    return result;
  }
  ArchiveRead read = ReadArchive(archive, range, csv);
  result.beacons = read.beacons;
  result.damaged = std::move(read.damaged);
  if (!read.error.isEmpty()) {
    result.csv = {false, path, QStringLiteral("cannot read the archive: %1").arg(read.error)};
    return result;  // the writer goes without committing: no file, the earlier one stays whole
  }
  result.csv = csv.Commit();
  return result;
}

}  // namespace qib2
