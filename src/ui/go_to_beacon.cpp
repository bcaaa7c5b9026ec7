#include "ui/go_to_beacon.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>
#include <algorithm>
#include <cstdlib>
#include <limits>

#include "beacon/decode.h"
#include "texts/date_pattern.h"

namespace qib2::ui {
namespace {

QString ShownDatePattern(const QLocale& locale) { return WidenYear(locale.dateFormat(QLocale::ShortFormat)); }

QString MinutesPattern(const QLocale& locale) {
  QString pattern = ShownDateTimePattern(locale);
  pattern.remove(QRegularExpression(QStringLiteral("[:.]ss")));
  return pattern;
}

std::optional<qint64> UtcSeconds(QString text, const QLocale& locale) {
  text = text.trimmed();
  QDateTime t = locale.toDateTime(text, ShownDateTimePattern(locale));
  // Typed by hand, a time often stops at its minutes.
  if (!t.isValid()) t = locale.toDateTime(text, MinutesPattern(locale));
  if (!t.isValid()) {
    // The window shows a date alone at midnight.
    const QDate date = locale.toDate(text, ShownDatePattern(locale));
    if (date.isValid()) t = QDateTime(date, QTime(0, 0));
  }
  if (!t.isValid()) {
    QString iso = text;
    iso.replace(u' ', u'T');
    t = QDateTime::fromString(iso, Qt::ISODate);
    if (!t.isValid()) {
      const QDate date = QDate::fromString(iso, Qt::ISODate);
      if (!date.isValid()) return std::nullopt;
      t = QDateTime(date, QTime(0, 0));
    }
  }
  // The clock has no zone: what the user types is UTC.
  return QDateTime(t.date(), t.time(), QTimeZone::utc()).toSecsSinceEpoch();
}

}  // namespace

QString ShownDateTimePattern(const QLocale& locale) {
  return ShownDatePattern(locale) + u' ' + DropTimeZone(locale.timeFormat(QLocale::LongFormat));
}

std::optional<GoToTarget> BeaconToGoTo(const QString& text, const BeaconStore& store, const QLocale& locale) {
  const std::int64_t count = store.BeaconCount();
  if (count < 1) return std::nullopt;
  QString number = text.trimmed();
  if (number.startsWith(u'#')) number.remove(0, 1);
  bool is_number = false;
  const qlonglong n = number.toLongLong(&is_number);
  if (is_number) {
    if (n < 1 || n > count) return std::nullopt;
    return GoToTarget{n, false};
  }
  const std::optional<qint64> target = UtcSeconds(text, locale);
  if (!target) return std::nullopt;
  std::int64_t best = 0;
  qint64 best_distance = std::numeric_limits<qint64>::max();
  qint64 earliest = std::numeric_limits<qint64>::max();
  qint64 latest = std::numeric_limits<qint64>::min();
  for (std::int64_t i = 1; i <= count; ++i) {
    const auto clock = static_cast<qint64>(DecodeFcpuTime(*store.Frame(i)));
    earliest = std::min(earliest, clock);
    latest = std::max(latest, clock);
    const qint64 distance = std::llabs(clock - *target);
    if (distance < best_distance) {
      best_distance = distance;
      best = i;
    }
  }
  return GoToTarget{best, *target < earliest || *target > latest};
}

QString NoBeaconText(const QString& typed, std::int64_t count, const QLocale& locale) {
  const QString text = typed.trimmed();
  QString number = text;
  if (number.startsWith(u'#')) number.remove(0, 1);
  bool is_number = false;
  number.toLongLong(&is_number);
  if (is_number) {
    if (count < 1) return QStringLiteral("No beacon %1: no capture with beacons is shown").arg(text);
    return QStringLiteral("No beacon %1 in this capture: it holds beacons 1 to %2").arg(text).arg(count);
  }
  const QDateTime example(QDate(2013, 3, 10), QTime(14, 22, 5));
  return QStringLiteral(
             "No beacon %1: Go to Beacon takes a beacon number (1 to %2) or an FCPU date-time in UTC, "
             "such as %3, %4 or %5")
      .arg(text)
      .arg(count)
      .arg(locale.toString(example, ShownDateTimePattern(locale)), locale.toString(example, MinutesPattern(locale)),
           example.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
}

}  // namespace qib2::ui
