#include "ui/go_to_beacon.h"

#include <QDateTime>
#include <QTimeZone>
#include <algorithm>
#include <cstdlib>
#include <limits>

#include "beacon/decode.h"
#include "texts/date_pattern.h"

namespace qib2::ui {
namespace {

QString ShownDatePattern(const QLocale& locale) { return WidenYear(locale.dateFormat(QLocale::ShortFormat)); }

std::optional<qint64> UtcSeconds(QString text, const QLocale& locale) {
  text = text.trimmed();
  QDateTime t = locale.toDateTime(text, ShownDateTimePattern(locale));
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

}  // namespace qib2::ui
