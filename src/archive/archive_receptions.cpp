#include "archive/archive_receptions.h"

#include <QByteArray>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <chrono>

#include "archive/beacon_row.h"

namespace qib2 {

BeaconReceptions ReadReceptions(Archive& archive, const BeaconFrame& frame) {
  BeaconReceptions read;
  const QSqlRecord receptions = archive.Database().record(QStringLiteral("receptions"));
  const bool keeps_receptions = !receptions.isEmpty();
  const bool keeps_locations = receptions.contains(QStringLiteral("latitude"));
  QSqlQuery query(archive.Database());
  query.setForwardOnly(true);
  query.prepare(
      keeps_receptions
          ? QStringLiteral("SELECT r.received_ms, c.station, c.path, %1 FROM beacons b "
                           "JOIN receptions r ON r.beacon_id = b.id JOIN captures c ON c.id = r.capture_id "
                           "WHERE b.hash = ? ORDER BY r.received_ms IS NULL, r.received_ms, r.id")
                .arg(keeps_locations ? QStringLiteral("r.latitude, r.longitude") : QStringLiteral("NULL, NULL"))
          : QStringLiteral("SELECT NULL, c.station, c.path, NULL, NULL FROM beacons b JOIN captures c ON c.id = b.capture_id "
                           "WHERE b.hash = ?"));
  BeaconHasher hasher;
  const BeaconHashBytes key = hasher.Hash(frame);
  query.addBindValue(QByteArray(reinterpret_cast<const char*>(key.data()), static_cast<qsizetype>(key.size())));
  if (!query.exec()) {
    read.error = SqlError(query);
    return read;
  }
  while (query.next()) {
    BeaconReception reception;
    if (!query.value(0).isNull()) reception.received = ReceptionTime(std::chrono::milliseconds(query.value(0).toLongLong()));
    reception.station = query.value(1).toString();
    reception.source = query.value(2).toString();
    if (!query.value(3).isNull() && !query.value(4).isNull()) {
      reception.location = ReceptionLocation{query.value(3).toDouble(), query.value(4).toDouble()};
    }
    read.receptions.push_back(std::move(reception));
  }
  return read;
}

}  // namespace qib2
