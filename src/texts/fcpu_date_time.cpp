#include "texts/fcpu_date_time.h"

#include <QDateTime>
#include <QTimeZone>
#include <limits>

namespace qib2 {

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

}  // namespace qib2
