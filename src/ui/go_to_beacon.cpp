#include "ui/go_to_beacon.h"

#include <QDateTime>
#include <QTimeZone>
#include <cstdlib>
#include <limits>

#include "beacon/decode.h"

namespace qib2::ui {
namespace {

std::optional<qint64> UtcSeconds(QString text) {
  text = text.trimmed();
  text.replace(u' ', u'T');
  QDateTime t = QDateTime::fromString(text, Qt::ISODate);
  if (!t.isValid()) {
    const QDate date = QDate::fromString(text, Qt::ISODate);
    if (!date.isValid()) return std::nullopt;
    t = QDateTime(date, QTime(0, 0));
  }
  t.setTimeZone(QTimeZone::utc());  // the clock has no zone: what the user types is UTC
  return t.toSecsSinceEpoch();
}

}  // namespace

std::optional<std::int64_t> BeaconToGoTo(const QString& text, const BeaconStore& store) {
  const std::int64_t count = store.BeaconCount();
  if (count < 1) return std::nullopt;
  QString number = text.trimmed();
  if (number.startsWith(u'#')) number.remove(0, 1);
  bool is_number = false;
  const qlonglong n = number.toLongLong(&is_number);
  if (is_number) {
    if (n < 1 || n > count) return std::nullopt;
    return n;
  }
  const std::optional<qint64> target = UtcSeconds(text);
  if (!target) return std::nullopt;
  std::int64_t best = 0;
  qint64 best_distance = std::numeric_limits<qint64>::max();
  for (std::int64_t i = 1; i <= count; ++i) {
    const qint64 distance = std::llabs(static_cast<qint64>(DecodeFcpuTime(*store.Frame(i))) - *target);
    if (distance < best_distance) {
      best_distance = distance;
      best = i;
    }
  }
  return best;
}

}  // namespace qib2::ui
