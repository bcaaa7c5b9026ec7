#include "share/retry_after.h"

#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <algorithm>
#include <array>

namespace qib2 {
namespace {

// The three forms of an HTTP date; only the first is sent today, the others must still be read.
constexpr std::array<const char*, 3> kDateForms = {
    "ddd, dd MMM yyyy HH:mm:ss 'GMT'",  // IMF-fixdate: Sun, 06 Nov 1994 08:49:37 GMT
    "dddd, dd-MMM-yy HH:mm:ss 'GMT'",   // RFC 850: Sunday, 06-Nov-94 08:49:37 GMT
    "ddd MMM d HH:mm:ss yyyy",          // asctime: Sun Nov  6 08:49:37 1994
};

std::optional<QDateTime> HttpDate(const QString& text) {
  // Day and month names are English whatever the locale.
  const QLocale english(QLocale::English, QLocale::UnitedStates);
  for (const char* form : kDateForms) {
    QDateTime date = english.toDateTime(text.simplified(), QString::fromLatin1(form));
    if (!date.isValid()) continue;
    date.setTimeZone(QTimeZone::utc());
    // Two-digit years are read as 19xx; RFC 9110 takes one more than 50 years ahead as the past.
    if (date.date().year() < 1970) date = date.addYears(100);
    return date;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::chrono::seconds> ParseRetryAfter(const QByteArray& value, const QDateTime& now) {
  const QByteArray trimmed = value.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  if (std::all_of(trimmed.begin(), trimmed.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    // More digits than a wait anyone keeps (30,000 years): the caller's longest wait applies.
    if (trimmed.size() > 12) return std::chrono::seconds(999'999'999'999);
    return std::chrono::seconds(trimmed.toLongLong());
  }
  const std::optional<QDateTime> date = HttpDate(QString::fromLatin1(trimmed));
  if (!date) return std::nullopt;
  return std::chrono::seconds(std::max<qint64>(0, now.secsTo(*date)));
}

}  // namespace qib2
