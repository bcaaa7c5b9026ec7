/*
 * Builds compact JSON for the latest beacon, or for the case that there is none. LatestJson has
 * ShownRecord make the display texts once, then walks the channel numbers and the limits table
 * side by side and hands ChannelObject the limits of that channel, if any. Stations that heard the
 * beacon and the channel groups are added next to the channels. NoBeaconJson gives a document of
 * the same shape in which only the groups are filled.
 */
#include "serve/latest_json.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include "beacon/channel_table.h"
#include "serve/channel_groups.h"
#include "texts/window_texts.h"

namespace qib2 {
namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

// An unset threshold becomes JSON null, so the four limit keys are present whenever a channel has
// limits.
QJsonValue Threshold(const std::optional<double>& value) { return value ? QJsonValue(*value) : QJsonValue(); }

QJsonObject ChannelObject(int k, const WindowTexts& texts, const BeaconRecord& record, const ChannelLimits* limits) {
  // The texts are indexed by the channel number itself, not by the number less one.
  const auto i = static_cast<std::size_t>(k);
  QJsonObject channel{{QStringLiteral("channel"), k},
                      {QStringLiteral("caption"), Text(texts.captions[i]).trimmed()},
                      {QStringLiteral("text"), Text(texts.values[i])},
                      {QStringLiteral("unit"), Text(texts.units[i])}};
  // Channels 1 to 3 come from named fields and those from kFirstValueChannel on through Value(k).
  // A number that matches neither keeps kNoValue and is written as null.
  double value = kNoValue;
  if (k == 1) value = record.FcpuTime;
  if (k == 2) value = record.PtbTime;
  if (k == 3) value = record.ResetCount;
  if (k >= kFirstValueChannel) value = record.Value(k);
  channel.insert(QStringLiteral("value"), HasValue(value) ? QJsonValue(value) : QJsonValue());
  if (limits == nullptr) {
    // A channel without limits has neither a "limits" nor a "threshold" key, so readers must look
    // at "state" first.
    channel.insert(QStringLiteral("state"), QStringLiteral("none"));
    return channel;
  }
  const LimitVerdict verdict = Evaluate(value, *limits);
  channel.insert(QStringLiteral("state"), QString::fromLatin1(LimitStateName(verdict.state)));
  if (IsOutOfLimits(verdict.state)) channel.insert(QStringLiteral("threshold"), verdict.threshold);
  channel.insert(QStringLiteral("limits"), QJsonObject{{QStringLiteral("red_low"), Threshold(limits->red_low)},
                                                       {QStringLiteral("yellow_low"), Threshold(limits->yellow_low)},
                                                       {QStringLiteral("yellow_high"), Threshold(limits->yellow_high)},
                                                       {QStringLiteral("red_high"), Threshold(limits->red_high)}});
  return channel;
}

QJsonArray GroupsArray() {
  QJsonArray groups;
  for (const ChannelGroup& group : ChannelGroups()) {
    QJsonArray channels;
    for (const int k : group.channels) channels.append(k);
    groups.append(
        QJsonObject{{QStringLiteral("title"), QString::fromUtf8(group.title.data(), static_cast<qsizetype>(group.title.size()))},
                    {QStringLiteral("on_window"), group.on_window},
                    {QStringLiteral("channels"), channels}});
  }
  return groups;
}

QString ReceivedIso(const ReceptionTime& time) {
  // The raw count is taken as milliseconds, so ReceptionTime must tick in milliseconds: 1500 gives
  // "1970-01-01T00:00:01.500Z".
  return QDateTime::fromMSecsSinceEpoch(time.time_since_epoch().count(), QTimeZone::utc())
      .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

}  // namespace

QString FcpuIso(std::int64_t fcpu_time) {
  // Takes whole seconds, unlike ReceivedIso: 86400 gives "1970-01-02T00:00:00Z".
  return QDateTime::fromSecsSinceEpoch(fcpu_time, QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

QByteArray LatestJson(const BeaconRecord& record, const std::vector<BeaconReception>& receptions, const LimitsTable& limits,
                      const TextFormats& formats) {
  const WindowTexts texts = ShownRecord(record, formats);
  QJsonArray channels;
  // Moves forward only, so `limits` must be sorted by channel. With entries for 9 and then 5,
  // channel 5 would meet the entry for 9 and get no limits.
  std::size_t next_limit = 0;
  for (int k = 1; k <= kChannelCount; ++k) {
    while (next_limit < limits.size() && limits[next_limit].channel < k) ++next_limit;
    // Of two entries for one channel the first is used, as the cursor passes them only when k has
    // grown beyond that channel.
    const ChannelLimits* own = next_limit < limits.size() && limits[next_limit].channel == k ? &limits[next_limit] : nullptr;
    channels.append(ChannelObject(k, texts, record, own));
  }
  QJsonArray heard;
  for (const BeaconReception& reception : receptions) {
    QJsonObject one{{QStringLiteral("station"), reception.station}};
    // An unknown time is written as null, whereas an unknown location leaves its two keys out.
    one.insert(QStringLiteral("received"), reception.received ? QJsonValue(ReceivedIso(*reception.received)) : QJsonValue());
    if (reception.location) {
      one.insert(QStringLiteral("latitude"), reception.location->latitude);
      one.insert(QStringLiteral("longitude"), reception.location->longitude);
    }
    heard.append(one);
  }
  // QJsonObject keeps its keys sorted, so the order written here is not the order in the output.
  const QJsonObject latest{{QStringLiteral("fcpu_time"), FcpuIso(record.FcpuTime)},
                           {QStringLiteral("fcpu_seconds"), record.FcpuTime},
                           {QStringLiteral("heard"), heard},
                           {QStringLiteral("groups"), GroupsArray()},
                           {QStringLiteral("channels"), channels}};
  return QJsonDocument(latest).toJson(QJsonDocument::Compact);
}

QByteArray NoBeaconJson() {
  // A null "fcpu_time" marks the missing beacon; "fcpu_seconds" is left out altogether.
  const QJsonObject none{{QStringLiteral("fcpu_time"), QJsonValue()},
                         {QStringLiteral("heard"), QJsonArray()},
                         {QStringLiteral("groups"), GroupsArray()},
                         {QStringLiteral("channels"), QJsonArray()}};
  return QJsonDocument(none).toJson(QJsonDocument::Compact);
}

}  // namespace qib2
