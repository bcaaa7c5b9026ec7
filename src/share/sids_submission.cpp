#include "share/sids_submission.h"

#include <QDateTime>
#include <QStringDecoder>
#include <QTimeZone>
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

namespace qib2 {
namespace {

enum Field { kNorad, kSource, kTimestamp, kFrame, kLongitude, kLatitude, kLocator, kFieldCount };
constexpr std::array<const char*, kFieldCount> kFieldNames = {"noradID",   "source",   "timestamp", "frame",
                                                              "longitude", "latitude", "locator"};

ParsedSubmission Refused(const QString& error) { return {std::nullopt, error}; }

// Form decoding: '+' is a space, %XX a byte; the bytes must be UTF-8.
std::optional<QString> DecodeValue(QByteArray value) {
  value.replace('+', ' ');
  const QByteArray bytes = QByteArray::fromPercentEncoding(value);
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(bytes);
  if (utf8.hasError()) return std::nullopt;
  return text;
}

// "8.95564E", "8.95564W", "8.95564" or "-8.95564"; nullopt when it is none of these or outside
// `limit` degrees.
std::optional<double> Degrees(QString text, QChar positive, QChar negative, double limit) {
  double sign = 1;
  if (text.endsWith(positive, Qt::CaseInsensitive)) {
    text.chop(1);
  } else if (text.endsWith(negative, Qt::CaseInsensitive)) {
    text.chop(1);
    sign = -1;
    if (text.startsWith(u'-')) return std::nullopt;  // "-8.9W" says west twice
  }
  if (text.isEmpty() || text.size() > 20) return std::nullopt;
  for (const QChar c : text) {
    if (!c.isDigit() && c != u'.' && c != u'-') return std::nullopt;
  }
  bool ok = false;
  const double value = text.toDouble(&ok) * sign;
  if (!ok || !std::isfinite(value) || std::fabs(value) > limit) return std::nullopt;
  return value;
}

std::optional<ReceptionTime> Timestamp(const QString& text) {
  // Only UTC: a time without a zone would be the sender's guess, one with another offset is rare
  // enough to be a mistake worth saying.
  QString utc = text;
  // A '+' a client did not encode arrives as a space.
  if (utc.endsWith(QLatin1String("+00:00")) || utc.endsWith(QLatin1String(" 00:00"))) {
    utc.chop(6);
  } else if (utc.endsWith(u'Z')) {
    utc.chop(1);
  } else {
    return std::nullopt;
  }
  if (utc.size() < 19 || utc.size() > 29 || utc[10] != u'T') return std::nullopt;
  const QDateTime whole = QDateTime::fromString(utc.left(19), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
  if (!whole.isValid()) return std::nullopt;
  qint64 ms = 0;
  if (utc.size() > 19) {
    // "." and 1 to 9 digits; the milliseconds are kept, finer parts dropped.
    if (utc[19] != u'.' || utc.size() == 20) return std::nullopt;
    const QString fraction = utc.mid(20);
    for (const QChar c : fraction) {
      if (!c.isDigit()) return std::nullopt;
    }
    ms = (fraction + QStringLiteral("00")).left(3).toLongLong();
  }
  const QDateTime in_utc(whole.date(), whole.time(), QTimeZone::utc());
  return ReceptionTime(std::chrono::milliseconds(in_utc.toMSecsSinceEpoch() + ms));
}

}  // namespace

ParsedSubmission ParseSidsSubmission(const QByteArray& form, std::int64_t norad_id) {
  std::array<std::optional<QString>, kFieldCount> fields;
  for (const QByteArray& pair : form.split('&')) {
    if (pair.isEmpty()) continue;
    const qsizetype equals = pair.indexOf('=');
    const QByteArray name = pair.left(equals < 0 ? pair.size() : equals);
    int field = 0;
    while (field < kFieldCount && name != kFieldNames[static_cast<std::size_t>(field)]) ++field;
    if (field == kFieldCount) continue;
    const char* field_name = kFieldNames[static_cast<std::size_t>(field)];
    std::optional<QString>& slot = fields[static_cast<std::size_t>(field)];
    if (slot) return Refused(QStringLiteral("%1: given more than once").arg(QLatin1String(field_name)));
    slot = DecodeValue(equals < 0 ? QByteArray() : pair.mid(equals + 1));
    if (!slot) return Refused(QStringLiteral("%1: not UTF-8 text").arg(QLatin1String(field_name)));
  }
  for (const Field required : {kNorad, kSource, kTimestamp, kFrame, kLongitude, kLatitude}) {
    if (!fields[required]) return Refused(QStringLiteral("%1: missing").arg(QLatin1String(kFieldNames[required])));
  }
  // Values go back to the sender only where they are short and checked to be plain text.
  SidsSubmission submission;
  const Parsed<std::int64_t> norad = ParseNoradId(*fields[kNorad]);
  if (!norad.value) return Refused(QStringLiteral("noradID: not a catalogue number"));
  if (*norad.value != norad_id) {
    return Refused(QStringLiteral("noradID: %1 is not this server's satellite (%2)").arg(*norad.value).arg(norad_id));
  }
  submission.station.norad_id = *norad.value;
  const Parsed<QString> callsign = ParseCallsign(*fields[kSource]);
  if (!callsign.value) return Refused(QStringLiteral("source: not a callsign (letters, digits, '-' and '/', up to 20)"));
  submission.station.callsign = *callsign.value;
  const std::optional<ReceptionTime> received = Timestamp(*fields[kTimestamp]);
  if (!received) {
    return Refused(QStringLiteral("timestamp: not an ISO 8601 UTC time such as 2013-03-10T14:22:05.123Z"));
  }
  submission.received = *received;
  const QString& hex = *fields[kFrame];
  const bool hex_digits =
      std::all_of(hex.begin(), hex.end(), [](QChar c) { return std::isxdigit(c.unicode()) != 0 && c.unicode() < 128; });
  if (hex.isEmpty() || !hex_digits || hex.size() % 2 != 0) {
    return Refused(QStringLiteral("frame: not an even number of hexadecimal digits"));
  }
  if (hex.size() / 2 < kSidsShortestFrame || hex.size() / 2 > kSidsLongestFrame) {
    return Refused(QStringLiteral("frame: %1 bytes; a frame here has %2 to %3")
                       .arg(hex.size() / 2)
                       .arg(kSidsShortestFrame)
                       .arg(kSidsLongestFrame));
  }
  submission.frame = QByteArray::fromHex(hex.toLatin1());
  if (fields[kLocator] && fields[kLocator]->compare(QLatin1String("longLat"), Qt::CaseInsensitive) != 0) {
    return Refused(QStringLiteral("locator: only longLat is known"));
  }
  const std::optional<double> longitude = Degrees(*fields[kLongitude], u'E', u'W', 180);
  if (!longitude) return Refused(QStringLiteral("longitude: not degrees such as 8.95564E or -8.95564"));
  const std::optional<double> latitude = Degrees(*fields[kLatitude], u'N', u'S', 90);
  if (!latitude) return Refused(QStringLiteral("latitude: not degrees such as 49.73145N or -49.73145"));
  submission.station.location = {*latitude, *longitude};
  return {std::move(submission), {}};
}

}  // namespace qib2
