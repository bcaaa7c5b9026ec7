#include "archive/station_times.h"

#include <QByteArray>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <chrono>
#include <cstring>

namespace qib2 {

QString ReadStationTimes(Archive& archive, const QString& station, BeaconSink& sink) {
  const bool keeps_receptions = archive.Database().tables(QSql::Tables).contains(QStringLiteral("receptions"));
  QSqlQuery query(archive.Database());
  query.setForwardOnly(true);
  query.prepare(
      keeps_receptions
          ? QStringLiteral("SELECT b.frame, (SELECT min(r.received_ms) FROM receptions r "
                           "JOIN captures c ON c.id = r.capture_id WHERE r.beacon_id = b.id "
                           "AND (upper(c.station) = upper(?) OR c.station = '')) FROM beacons b ORDER BY b.fcpu_time, b.id")
          : QStringLiteral("SELECT b.frame, NULL FROM beacons b ORDER BY b.fcpu_time, b.id"));
  if (keeps_receptions) query.addBindValue(station);
  if (!query.exec()) return SqlError(query);
  std::int64_t number = 0;
  BeaconFrame frame{};
  while (query.next()) {
    const QByteArray bytes = query.value(0).toByteArray();
    if (bytes.size() != static_cast<qsizetype>(frame.size())) {
      return QStringLiteral("beacon %1 of the archive is %2 bytes long, not %3")
          .arg(number + 1)
          .arg(bytes.size())
          .arg(frame.size());
    }
    std::memcpy(frame.data(), bytes.constData(), frame.size());
    std::optional<ReceptionTime> received;
    if (!query.value(1).isNull()) received = ReceptionTime(std::chrono::milliseconds(query.value(1).toLongLong()));
    sink.AddReceived(++number, frame, received);
  }
  if (query.lastError().isValid()) return SqlError(query);
  return {};
}

}  // namespace qib2
