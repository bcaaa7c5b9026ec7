#include "archive/earliest_receptions.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <chrono>
#include <unordered_set>

#include "beacon/decode.h"

namespace qib2 {
namespace {

constexpr std::int64_t kAskEvery = 4096;

}  // namespace

EarliestReceptions ReadEarliestReceptions(Archive& archive, const std::vector<DamagedBeacon>& damaged, BeaconStore& store,
                                          const std::function<bool(std::int64_t)>& keep_going) {
  EarliestReceptions read;
  // An archive of an older schema, opened only to read, keeps no reception times.
  if (!archive.Database().record(QStringLiteral("receptions")).contains(QStringLiteral("received_ms"))) return read;
  QSqlQuery any(archive.Database());
  if (!any.exec(QStringLiteral("SELECT 1 FROM receptions WHERE received_ms IS NOT NULL LIMIT 1"))) {
    read.error = SqlError(any);
    return read;
  }
  if (!any.next()) return read;

  // The order the store holds them in: FCPU time, ties in the order first heard.
  QSqlQuery rows(archive.Database());
  rows.setForwardOnly(true);
  if (!rows.exec(QStringLiteral("SELECT b.id, b.fcpu_time, MIN(r.received_ms) FROM beacons b "
                                "LEFT JOIN receptions r ON r.beacon_id = b.id GROUP BY b.id, b.fcpu_time "
                                "ORDER BY b.fcpu_time, b.id"))) {
    read.error = SqlError(rows);
    return read;
  }
  std::unordered_set<std::int64_t> left_out;
  for (const DamagedBeacon& beacon : damaged) left_out.insert(beacon.id);
  const auto give_up = [&](const QString& why) {
    store.ForgetReceived();
    read.timed = 0;
    read.error = why;
    return read;
  };
  std::int64_t n = 0;
  while (rows.next()) {
    if (left_out.contains(rows.value(0).toLongLong())) continue;
    ++n;
    const BeaconFrame* frame = store.Frame(n);
    if (!frame || DecodeFcpuTime(*frame) != rows.value(1).toLongLong()) {
      return give_up(QStringLiteral("the archive took beacons since it was read"));
    }
    if (!rows.value(2).isNull()) {
      store.SetReceived(n, ReceptionTime(std::chrono::milliseconds(rows.value(2).toLongLong())));
      ++read.timed;
    }
    if (n % kAskEvery == 0 && keep_going && !keep_going(n)) return give_up(QStringLiteral("stopped"));
  }
  if (n != store.BeaconCount()) return give_up(QStringLiteral("the archive lost beacons since it was read"));
  return read;
}

}  // namespace qib2
