/*
 * Turns one alert into a chat line, a JSON body and a list of environment variables. All three
 * look up the channel's caption and unit by the change's channel number. The JSON and the
 * environment also carry AlertText's line, so new wording there reaches webhooks and commands
 * alike.
 */
#include "alert/limit_alert.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <charconv>

#include "beacon/channel_table.h"
#include "beacon/time_conv.h"
#include "texts/fixed2.h"

namespace qib2 {
namespace {

// Passes the length along, since a string_view need not end in a NUL.
QString Utf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// WriteFixed2 returns the end of what it wrote, so the length comes from the pointers and the
// buffer needs no NUL.
QString Fixed2Text(double value) {
  char buffer[kFixed2MaxDigits + 1];
  return QString::fromLatin1(buffer, WriteFixed2(buffer, value, ".") - buffer);
}

QString TwoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// "2013-03-10 14:22:05 UTC", or the count of seconds when no calendar holds it.
QString ReadableUtc(std::int32_t fcpu_time) {
  const std::optional<CivilDateTime> t = UnixToDate(fcpu_time);
  if (!t) return QStringLiteral("FCPU time %1").arg(fcpu_time);
  // The first arg pads the year to four digits and fills %1; the five-string arg then fills %2 to
  // %6 in one pass.
  return QStringLiteral("%1-%2-%3 %4:%5:%6 UTC")
      .arg(t->year, 4, 10, QLatin1Char('0'))
      .arg(TwoDigits(t->month), TwoDigits(t->day), TwoDigits(t->hour), TwoDigits(t->minute), TwoDigits(t->second));
}

// Decides for all three forms whether change.threshold is told: a change back within limits has
// the chat line name the state it came from instead, the JSON carry null and the environment an
// empty text.
bool HasThreshold(const LimitChange& change) { return IsOutOfLimits(change.to); }

}  // namespace

QString IsoUtc(std::int32_t fcpu_time) {
  const std::optional<CivilDateTime> t = UnixToDate(fcpu_time);
  if (!t) return {};
  return QStringLiteral("%1-%2-%3T%4:%5:%6Z")
      .arg(t->year, 4, 10, QLatin1Char('0'))
      .arg(TwoDigits(t->month), TwoDigits(t->day), TwoDigits(t->hour), TwoDigits(t->minute), TwoDigits(t->second));
}

// to_chars ignores the locale, so the decimal sign stays a point. The shortest form of a double
// takes at most 24 characters (-2.2250738585072014e-308), so 32 are enough and the error code need
// not be looked at.
QString ShortestNumber(double x) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, x);
  return QString::fromLatin1(buffer, result.ptr - buffer);
}

QString AlertText(const LimitAlert& alert) {
  const LimitChange& change = alert.change;
  const Channel& channel = ChannelAt(change.channel);
  // The blank goes with the unit, so a channel without one gets no stray blank after its value.
  const QString unit = channel.unit.empty() ? QString() : u' ' + Utf8(channel.unit);
  QString text = QStringLiteral("QIB-2 %1 %2: %3%4")
                     .arg(Utf8(channel.caption), QLatin1String(LimitStateName(change.to)), Fixed2Text(change.value), unit);
  if (HasThreshold(change)) {
    text +=
        (IsLow(change.to) ? QStringLiteral(" at or below ") : QStringLiteral(" at or above ")) + ShortestNumber(change.threshold);
  } else {
    text += QStringLiteral(", back within limits from ") + QLatin1String(LimitStateName(change.from));
  }
  text += QStringLiteral(", beacon of ") + ReadableUtc(change.fcpu_time);
  if (!alert.origin.station.isEmpty()) text += QStringLiteral(" heard by ") + alert.origin.station;
  return text;
}

// An unknown station or satellite is sent as null, so its key is still there for the receiver. A
// time that IsoUtc cannot write becomes an empty string instead. The cast to qint64 picks one
// QJsonValue constructor: where std::int64_t is long, the call would be ambiguous.
QByteArray AlertJson(const LimitAlert& alert) {
  const LimitChange& change = alert.change;
  const Channel& channel = ChannelAt(change.channel);
  QJsonObject body{
      {QStringLiteral("channel"), change.channel},
      {QStringLiteral("caption"), Utf8(channel.caption)},
      {QStringLiteral("unit"), Utf8(channel.unit)},
      {QStringLiteral("state"), QLatin1String(LimitStateName(change.to))},
      {QStringLiteral("previous_state"), QLatin1String(LimitStateName(change.from))},
      {QStringLiteral("value"), change.value},
      {QStringLiteral("threshold"), HasThreshold(change) ? QJsonValue(change.threshold) : QJsonValue()},
      {QStringLiteral("fcpu_time"), IsoUtc(change.fcpu_time)},
      {QStringLiteral("station"), alert.origin.station.isEmpty() ? QJsonValue() : QJsonValue(alert.origin.station)},
      {QStringLiteral("satellite"), alert.origin.norad ? QJsonValue(static_cast<qint64>(*alert.origin.norad)) : QJsonValue()},
      {QStringLiteral("text"), AlertText(alert)},
  };
  return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// Value and threshold go through ShortestNumber, so a command can read back the exact doubles; the
// rounded value is in the text line alone.
std::vector<std::pair<QString, QString>> AlertEnvironment(const LimitAlert& alert) {
  const LimitChange& change = alert.change;
  const Channel& channel = ChannelAt(change.channel);
  return {
      {QStringLiteral("QIB2_ALERT_CHANNEL"), QString::number(change.channel)},
      {QStringLiteral("QIB2_ALERT_CAPTION"), Utf8(channel.caption)},
      {QStringLiteral("QIB2_ALERT_UNIT"), Utf8(channel.unit)},
      {QStringLiteral("QIB2_ALERT_STATE"), QLatin1String(LimitStateName(change.to))},
      {QStringLiteral("QIB2_ALERT_PREVIOUS_STATE"), QLatin1String(LimitStateName(change.from))},
      {QStringLiteral("QIB2_ALERT_VALUE"), ShortestNumber(change.value)},
      {QStringLiteral("QIB2_ALERT_THRESHOLD"), HasThreshold(change) ? ShortestNumber(change.threshold) : QString()},
      {QStringLiteral("QIB2_ALERT_FCPU_TIME"), IsoUtc(change.fcpu_time)},
      {QStringLiteral("QIB2_ALERT_STATION"), alert.origin.station},
      {QStringLiteral("QIB2_ALERT_SATELLITE"), alert.origin.norad ? QString::number(*alert.origin.norad) : QString()},
      {QStringLiteral("QIB2_ALERT_TEXT"), AlertText(alert)},
  };
}

}  // namespace qib2
