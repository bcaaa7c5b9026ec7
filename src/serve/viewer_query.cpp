/*
 * Reads a viewer's parameters out of the URL query and checks them before use. ParseRange and
 * ParseSeries report the first bad parameter in error and return otherwise empty results, so a
 * caller must look at error first: an empty range by itself reads as open at both ends.
 * ViewerToken only extracts the token and leaves judging it to the caller.
 */
#include "serve/viewer_query.h"

#include <limits>

#include "beacon/channel_table.h"
#include "texts/fcpu_date_time.h"

namespace qib2 {
namespace {

// An empty result has two meanings, told apart by `ok`: true for a parameter left out, false for
// text that is no time.
std::optional<std::int32_t> ParseTime(const QString& text, bool& ok) {
  ok = true;
  if (text.isEmpty()) return std::nullopt;
  bool number = false;
  const qlonglong seconds = text.toLongLong(&number);
  // A number outside 32 bits is not cut down to fit; it goes on to the date parser as text.
  if (number && seconds >= std::numeric_limits<std::int32_t>::min() && seconds <= std::numeric_limits<std::int32_t>::max()) {
    return static_cast<std::int32_t>(seconds);
  }
  const std::optional<std::int32_t> time = ParseFcpuDateTime(text);
  ok = time.has_value();
  return time;
}

}  // namespace

ParsedRange ParseRange(const QUrlQuery& query) {
  ParsedRange parsed;
  bool ok = true;
  parsed.range.from = ParseTime(query.queryItemValue(QStringLiteral("from"), QUrl::FullyDecoded), ok);
  if (!ok) return {{}, QStringLiteral("from: not an FCPU time (ISO 8601 in UTC, or seconds)")};
  parsed.range.to = ParseTime(query.queryItemValue(QStringLiteral("to"), QUrl::FullyDecoded), ok);
  if (!ok) return {{}, QStringLiteral("to: not an FCPU time (ISO 8601 in UTC, or seconds)")};
  // Equal ends pass and give a range of one second.
  if (parsed.range.from && parsed.range.to && *parsed.range.to < *parsed.range.from) {
    return {{}, QStringLiteral("to: before from")};
  }
  return parsed;
}

ParsedSeries ParseSeries(const QUrlQuery& query) {
  ParsedSeries parsed;
  bool ok = false;
  // A missing channel is empty text, which fails the conversion and gets the same error as a bad
  // number.
  parsed.channel = query.queryItemValue(QStringLiteral("channel")).toInt(&ok);
  if (!ok || parsed.channel < kFirstValueChannel || parsed.channel > kChannelCount) {
    return {0, 0, QStringLiteral("channel: a channel number from %1 to %2").arg(kFirstValueChannel).arg(kChannelCount)};
  }
  const QString points = query.queryItemValue(QStringLiteral("points"));
  // With points left out, `ok` is still true from the channel's check, so the default passes the
  // test below.
  parsed.points = points.isEmpty() ? kDefaultPoints : points.toInt(&ok);
  if (!ok || parsed.points < 1 || parsed.points > kMostPoints) {
    return {0, 0, QStringLiteral("points: a number from 1 to %1").arg(kMostPoints)};
  }
  return parsed;
}

QByteArray ViewerToken(const HttpRequest& request) {
  const QByteArray text = request.Header("authorization").trimmed();
  // The scheme is matched in any case, so "bearer abc" gives "abc". A header with another scheme
  // falls through to the query, and with no token there either the result is empty, which
  // StationTokens::AdmitsAny refuses.
  if (text.size() > 7 && text.left(7).compare("Bearer ", Qt::CaseInsensitive) == 0) return text.mid(7).trimmed();
  return QUrlQuery(request.url).queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded).toUtf8();
}

}  // namespace qib2
