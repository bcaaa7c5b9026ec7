#include "ui/chart/chart_ticks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace qib2::ui {
namespace {

constexpr double kDay = 86400;

// Steps that fall on whole units of the clock, from a second to two weeks.
constexpr std::array<double, 23> kTimeSteps = {1,     2,    5,        10,       15,       30,        60,       120,
                                               300,   600,  900,      1800,     3600,     7200,      10800,    21600,
                                               43200, kDay, 2 * kDay, 5 * kDay, 7 * kDay, 14 * kDay, 28 * kDay};

double TimeStep(double raw) {
  for (const double step : kTimeSteps) {
    if (step >= raw) return step;
  }
  return NiceStep(raw / kDay) * kDay;
}

// Tick values k * step inside low..high.
std::vector<double> Multiples(double low, double high, double step) {
  std::vector<double> values;
  if (!(step > 0) || !(high >= low)) return values;
  for (double k = std::ceil(low / step); k * step <= high; k += 1) values.push_back(k * step);
  return values;
}

std::int32_t ClockOf(double seconds) {
  return static_cast<std::int32_t>(
      std::clamp<double>(seconds, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

double NiceStep(double raw) {
  if (!(raw > 0)) return 1;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double f : {1.0, 2.0, 5.0, 10.0}) {
    if (f * magnitude >= raw) return f * magnitude;
  }
  return 10 * magnitude;
}

std::vector<AxisTick> BeaconNumberTicks(double low, double high, int max_ticks) {
  const double step = std::max(1.0, NiceStep((high - low) / std::max(1, max_ticks)));
  std::vector<AxisTick> ticks;
  for (const double v : Multiples(low, high, step)) ticks.push_back({v, QString::number(static_cast<qint64>(v))});
  return ticks;
}

std::vector<AxisTick> TimeTicks(double low, double high, int max_ticks, const TextFormats& formats) {
  const double step = TimeStep((high - low) / std::max(1, max_ticks));
  std::vector<AxisTick> ticks;
  double last_day = std::numeric_limits<double>::quiet_NaN();
  for (const double v : Multiples(low, high, step)) {
    const std::int32_t clock = ClockOf(v);
    const double day = std::floor(static_cast<double>(clock) / kDay) * kDay;
    QString label = QString::fromStdString(formats.DateTimeText(clock));
    if (day == last_day) {
      // The date text is what the date-time text of the day's midnight holds; what follows it
      // and its blank is the time of day.
      const QString date = QString::fromStdString(formats.DateTimeText(ClockOf(day)));
      if (label.startsWith(date + QLatin1Char(' '))) label = label.mid(date.size() + 1);
    }
    last_day = day;
    ticks.push_back({v, label});
  }
  return ticks;
}

std::vector<AxisTick> ValueTicks(double low, double high, double step, const QLocale& locale) {
  std::vector<AxisTick> ticks;
  if (!(step > 0) || !(high >= low) || (high - low) / step > 1000) return ticks;
  const int decimals = std::clamp(static_cast<int>(-std::floor(std::log10(step) + 1e-9)), 0, 15);
  QLocale plain = locale;
  plain.setNumberOptions(QLocale::OmitGroupSeparator);
  for (double k = std::ceil(low / step - 1e-9); k * step <= high + step * 1e-9; ++k) {
    const double value = k == 0 ? 0.0 : k * step;
    ticks.push_back({value, plain.toString(value, 'f', decimals)});
  }
  return ticks;
}

}  // namespace qib2::ui
