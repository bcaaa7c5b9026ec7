/*
 * Turns reads of one archive connection into finished answers for viewers: JSON, plain text, or a
 * CSV file left on disk. Open is the way in and yields an object only if the archive opened. The
 * query methods report a failed read as a 503 answer carrying the database's text, while
 * NewBeacons and Listen hand errors back through a parameter. Between calls the object keeps the
 * series cache, and the highest beacon id seen with the ids just below it, from which NewBeacons
 * tells news from what it has already reported.
 */
#include "serve/dashboard_data.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimeZone>
#include <algorithm>
#include <atomic>
#include <optional>
#include <utility>

#include "archive/archive_export.h"
#include "archive/archive_receptions.h"
#include "beacon/channel_table.h"
#include "beacon/decode.h"
#include "serve/latest_json.h"

namespace qib2 {
namespace {

// Ids a writer took before the newest one seen but had not yet committed: PostgreSQL hands out
// ids at insert, so a batch committed a moment later can hold lower ones.
constexpr std::int64_t kLookBack = 4096;

QString DbError(const QSqlQuery& query) { return QStringLiteral("archive: %1").arg(SqlError(query)); }

}  // namespace

ViewerAnswer TextAnswer(int status, const QString& text) {
  return {status, text.toUtf8() + '\n', QByteArrayLiteral("text/plain; charset=utf-8"), {}, {}};
}

ViewerAnswer JsonAnswer(QByteArray json) { return {200, std::move(json), QByteArrayLiteral("application/json"), {}, {}}; }

// Success on SQLite means that there was nothing to send. The channel name is put into the
// statement's text because NOTIFY takes an identifier, which cannot be bound as a value. Within a
// transaction PostgreSQL delivers the notice at commit.
bool NotifyNewBeacons(Archive& archive, QString& error) {
  if (!archive.Location().IsPostgres()) return true;
  QSqlQuery query(archive.Database());
  if (query.exec(QStringLiteral("NOTIFY %1").arg(QLatin1String(kBeaconsChannel)))) return true;
  error = SqlError(query);
  return false;
}

DashboardData::Opened DashboardData::Open(const ArchiveLocation& location, LimitsTable limits, const QLocale& locale) {
  Archive::Opened opened = Archive::Open(location, Archive::Access::kRead);
  if (!opened.archive) return {nullptr, opened.error};
  // The constructor is private, so std::make_unique could not call it.
  return {std::unique_ptr<DashboardData>(new DashboardData(std::move(opened.archive), std::move(limits), locale)), {}};
}

DashboardData::DashboardData(std::unique_ptr<Archive> archive, LimitsTable limits, const QLocale& locale)
    : archive_(std::move(archive)), limits_(std::move(limits)), formats_(locale) {}

DashboardData::~DashboardData() = default;

ViewerAnswer DashboardData::Latest() {
  QSqlQuery newest(archive_->Database());
  if (!newest.exec(QStringLiteral("SELECT max(fcpu_time) FROM beacons")) || !newest.next())
    return TextAnswer(503, DbError(newest));
  // max() over an empty table still gives one row, holding NULL: an empty archive passes the check
  // above and is answered here with 200, not as a failure.
  if (newest.value(0).isNull()) return JsonAnswer(NoBeaconJson());
  const auto time = static_cast<std::int32_t>(newest.value(0).toLongLong());
  newest.finish();
  // Of beacons with one clock reading, the one heard last.
  std::optional<BeaconFrame> last;
  BeaconCallback keep([&last](std::int64_t, const BeaconFrame& frame) { last = frame; });
  // Both ends of the range are the newest reading, so the callback sees the beacons of that one
  // clock value, and each frame replaces the one before.
  const ArchiveRead read = ReadArchive(*archive_, {time, time}, keep);
  if (!read.error.isEmpty()) return TextAnswer(503, QStringLiteral("archive: %1").arg(read.error));
  // The table held a reading, yet no frame reached the callback. Asking again would not help,
  // hence 500 where failed reads get 503.
  if (!last) return TextAnswer(500, QStringLiteral("archive: the newest beacon is damaged"));
  BeaconRecord record;
  DecodeBeacon(*last, record);
  BeaconReceptions receptions = ReadReceptions(*archive_, *last);
  if (!receptions.error.isEmpty()) return TextAnswer(503, QStringLiteral("archive: %1").arg(receptions.error));
  return JsonAnswer(LatestJson(record, receptions.receptions, limits_, formats_));
}

ViewerAnswer DashboardData::Series(int k, const FcpuRange& range, int points) {
  QString error;
  // The vector belongs to series_ and is only borrowed here. Null means that the read failed; an
  // empty vector is a valid answer with no points.
  const std::vector<SeriesPoint>* values = series_.Values(*archive_, k, error);
  if (values == nullptr) return TextAnswer(503, QStringLiteral("archive: %1").arg(error));
  // An open end takes the channel's own first or last time. With values at 100, 160 and 220 and
  // only `from` = 160 given, the range is 160 to 220; with no values, an open end becomes 0.
  std::int32_t from = range.from.value_or(values->empty() ? 0 : values->front().fcpu_time);
  std::int32_t to = range.to.value_or(values->empty() ? 0 : values->back().fcpu_time);
  const ReducedSeries reduced = ReduceSeries(*values, from, to, points);
  QJsonArray array;
  for (const SeriesPoint& point : reduced.points) array.append(QJsonArray{point.fcpu_time, point.value});
  const Channel& channel = ChannelAt(k);
  const QJsonObject series{
      {QStringLiteral("channel"), k},
      {QStringLiteral("caption"), QString::fromUtf8(channel.caption.data(), static_cast<qsizetype>(channel.caption.size()))},
      {QStringLiteral("unit"), QString::fromUtf8(channel.unit.data(), static_cast<qsizetype>(channel.unit.size()))},
      {QStringLiteral("from"), FcpuIso(from)},
      {QStringLiteral("to"), FcpuIso(to)},
      {QStringLiteral("from_seconds"), from},
      {QStringLiteral("to_seconds"), to},
      {QStringLiteral("values"), static_cast<qint64>(reduced.values)},
      {QStringLiteral("points"), array}};
  return JsonAnswer(QJsonDocument(series).toJson(QJsonDocument::Compact));
}

// Works in two passes: one grouped query for the counts, then one lookup per station for its
// place. With receptions at 900, 1000 and 1500 ms and a day starting at 1000, a station gets
// beacons 3, today 2 and last heard 1500. Captures without a callsign are left out.
ViewerAnswer DashboardData::Stations(std::int64_t day_start_ms) {
  QSqlQuery query(archive_->Database());
  query.setForwardOnly(true);
  query.prepare(QStringLiteral(
      "SELECT c.station, count(r.id), max(r.received_ms), sum(CASE WHEN r.received_ms >= ? THEN 1 ELSE 0 END) "
      "FROM receptions r JOIN captures c ON c.id = r.capture_id WHERE c.station <> '' GROUP BY c.station ORDER BY c.station"));
  query.addBindValue(static_cast<qlonglong>(day_start_ms));
  if (!query.exec()) return TextAnswer(503, DbError(query));
  QJsonArray stations;
  while (query.next()) {
    QJsonObject station{{QStringLiteral("callsign"), query.value(0).toString()},
                        {QStringLiteral("beacons"), query.value(1).toLongLong()},
                        {QStringLiteral("today"), query.value(3).toLongLong()}};
    const QVariant last = query.value(2);
    station.insert(QStringLiteral("last_heard"),
                   last.isNull() ? QJsonValue()
                                 : QJsonValue(QDateTime::fromMSecsSinceEpoch(last.toLongLong(), QTimeZone::utc())
                                                  .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"))));
    stations.append(station);
  }
  // next() returns false at the end of the rows and on an error alike; without this check a broken
  // read would pass for a shorter list of stations.
  if (query.lastError().isValid()) return TextAnswer(503, DbError(query));
  query.finish();
  QSqlQuery place(archive_->Database());
  place.prepare(
      QStringLiteral("SELECT r.latitude, r.longitude FROM receptions r JOIN captures c ON c.id = r.capture_id "
                     "WHERE c.station = ? AND r.latitude IS NOT NULL ORDER BY r.received_ms DESC LIMIT 1"));
  // Indexing gives a JSON value, not the object inside the array, so each station is taken out,
  // extended and stored back.
  for (qsizetype i = 0; i < stations.size(); ++i) {
    QJsonObject station = stations[i].toObject();
    place.addBindValue(station.value(QStringLiteral("callsign")).toString());
    if (!place.exec()) return TextAnswer(503, DbError(place));
    // The place comes from the newest reception that has a latitude, which can be older than
    // last_heard. A station that never had one gets neither key.
    if (place.next()) {
      station.insert(QStringLiteral("latitude"), place.value(0).toDouble());
      station.insert(QStringLiteral("longitude"), place.value(1).toDouble());
    }
    place.finish();
    stations[i] = station;
  }
  return JsonAnswer(QJsonDocument(QJsonObject{{QStringLiteral("stations"), stations}}).toJson(QJsonDocument::Compact));
}

ViewerAnswer DashboardData::BeaconsCsv(const FcpuRange& range, const QString& folder) {
  // Shared by all instances in the process, so two exports into one folder never write to the same
  // name. The answer carries the path, not the bytes, so the file has to outlive this call.
  static std::atomic<std::uint64_t> serial{0};
  const QString path = QDir(folder).filePath(QStringLiteral("beacons-%1.csv").arg(++serial));
  const ArchiveExport exported = ExportArchiveCsv(*archive_, range, path, formats_);
  if (!exported.csv.written) return TextAnswer(503, QStringLiteral("archive: %1").arg(exported.csv.error));
  ViewerAnswer answer;
  answer.type = QByteArrayLiteral("text/csv; charset=utf-8");
  answer.file = path;
  answer.disposition = QByteArrayLiteral("attachment; filename=\"qib2-beacons.csv\"");
  return answer;
}

// Reads again the last kLookBack ids below the highest one seen and reports those not met before.
// If 5001 and 5003 were seen and 5002 is committed later, the mark stands at 5003, but 5002 is
// missing from recent_ids_ and so is still reported.
std::vector<NewBeacon> DashboardData::NewBeacons(QString& error) {
  std::vector<NewBeacon> fresh;
  QSqlQuery query(archive_->Database());
  query.setForwardOnly(true);
  const bool first = last_seen_id_ < 0;
  if (first) {
    // What is there before the first look is no news; it only marks what was seen.
    if (!query.exec(QStringLiteral("SELECT max(id) FROM beacons")) || !query.next()) {
      error = SqlError(query);
      return fresh;
    }
    last_seen_id_ = query.value(0).isNull() ? 0 : query.value(0).toLongLong();
    query.finish();
  }
  query.prepare(QStringLiteral("SELECT id, fcpu_time FROM beacons WHERE id > ? ORDER BY id"));
  // The bound stays at 0 while the archive is small: a mark of 100 would otherwise give -3996.
  query.addBindValue(static_cast<qlonglong>(std::max<std::int64_t>(0, last_seen_id_ - kLookBack)));
  if (!query.exec()) {
    error = SqlError(query);
    return fresh;
  }
  // Taken only after the query has started, so one that fails to start leaves the list for the
  // next call. The ids were stored in ascending order, which the binary search below depends on.
  const std::vector<std::int64_t> seen = std::exchange(recent_ids_, {});
  std::int64_t newest = last_seen_id_;
  while (query.next()) {
    const std::int64_t id = query.value(0).toLongLong();
    recent_ids_.push_back(id);
    newest = std::max(newest, id);
    // The first call still goes through the rows, to fill recent_ids_, but reports none. Later, an
    // id above the old mark is new without a search.
    if (first || (id <= last_seen_id_ && std::binary_search(seen.begin(), seen.end(), id))) continue;
    fresh.push_back({id, static_cast<std::int32_t>(query.value(1).toLongLong())});
  }
  if (query.lastError().isValid()) error = SqlError(query);
  last_seen_id_ = newest;
  // Drops just what the next query will not return: with a mark of 10000, ids up to 5904 go, and
  // the query asks for ids above 5904.
  std::erase_if(recent_ids_, [this](std::int64_t id) { return id <= last_seen_id_ - kLookBack; });
  return fresh;
}

bool DashboardData::Listen(std::function<void()> notified, QString& error) {
  if (!archive_->Location().IsPostgres()) return true;
  QSqlDriver* driver = archive_->Database().driver();
  if (!driver->subscribeToNotification(QString::fromLatin1(kBeaconsChannel))) {
    error = driver->lastError().text();
    return false;
  }
  // Stands as the receiver of the connection below: when it is destroyed or replaced, the callback
  // is disconnected with it.
  listener_ = std::make_unique<QObject>();
  QObject::connect(driver, &QSqlDriver::notification, listener_.get(),
                   [notified = std::move(notified)](const QString& name, QSqlDriver::NotificationSource, const QVariant&) {
                     // The driver has one signal for all the channels it is subscribed to, so the
                     // name is compared.
                     if (name == QLatin1String(kBeaconsChannel)) notified();
                   });
  return true;
}

}  // namespace qib2
