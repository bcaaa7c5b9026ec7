// Where the chart's x axis puts its labels and what they say.

#include <gtest/gtest.h>

#include <QLocale>
#include <QStringList>

#include "ui/chart/chart_ticks.h"

namespace qib2::ui {
namespace {

// 2013-03-10 15:00:00 UTC.
constexpr double kAfternoon = 1362927600;
constexpr double kHour = 3600;

QStringList Labels(const std::vector<AxisTick>& ticks) {
  QStringList labels;
  for (const AxisTick& tick : ticks) labels << tick.label;
  return labels;
}

TEST(ChartTicksTest, TimeLabelsNameTheDateOnceADayAndAloneAtMidnight) {
  const TextFormats c_texts(QLocale::c());
  struct Case {
    const char* name;
    double low, high;
    int max_ticks;
    QStringList labels;
  };
  const Case cases[] = {
      {"across midnight", kAfternoon, kAfternoon + 18 * kHour, 4, {"10 Mar 2013 18:00:00", "11 Mar 2013", "06:00:00"}},
      {"minutes", kAfternoon + 90, kAfternoon + 1300, 5, {"10 Mar 2013 15:05:00", "15:10:00", "15:15:00", "15:20:00"}},
      // Weeks count from the clock's zero, a Thursday.
      {"weeks", kAfternoon, kAfternoon + 30 * 24 * kHour, 5, {"14 Mar 2013", "21 Mar 2013", "28 Mar 2013", "4 Apr 2013"}},
      {"a second wide", kAfternoon + 0.2, kAfternoon + 0.8, 5, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Labels(TimeTicks(c.low, c.high, c.max_ticks, c_texts)), c.labels);
  }
}

TEST(ChartTicksTest, BeaconNumbersAtOneTwoOrFiveTimesAPowerOfTen) {
  struct Case {
    double low, high;
    int max_ticks;
    QStringList labels;
  };
  const Case cases[] = {
      {1, 1000, 5, {"200", "400", "600", "800", "1000"}},
      {1203, 1217, 3, {"1205", "1210", "1215"}},
      {1.5, 5.5, 8, {"2", "3", "4", "5"}},  // never a step below one beacon
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.low);
    EXPECT_EQ(Labels(BeaconNumberTicks(c.low, c.high, c.max_ticks)), c.labels);
  }
}

TEST(ChartTicksTest, ValueTicksAreMultiplesOfTheStepInTheLocale) {
  const QLocale c = QLocale::c();
  const QLocale german(QLocale::German, QLocale::Germany);
  struct Case {
    const char* name;
    double low, high, step;
    QLocale locale;
    QStringList labels;
  };
  const Case cases[] = {
      // -0.1 + 0.05 + 0.05 is -1.388e-17 in binary: a tick counted up from the low end misses 0.
      {"zero between", -0.1, 0.1, 0.05, c, {"-0.10", "-0.05", "0.00", "0.05", "0.10"}},
      {"German separator", -0.1, 0.1, 0.05, german, {"-0,10", "-0,05", "0,00", "0,05", "0,10"}},
      {"no grouping", 9000, 11000, 500, german, {"9000", "9500", "10000", "10500", "11000"}},
      {"high end inside by rounding", 0.3, 0.9, 0.2, c, {"0.4", "0.6", "0.8"}},
      {"tiny steps", 1e-6, 5e-6, 1e-6, c, {"0.000001", "0.000002", "0.000003", "0.000004", "0.000005"}},
      {"no step", 0, 1, 0, c, {}},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    EXPECT_EQ(Labels(ValueTicks(cs.low, cs.high, cs.step, cs.locale)), cs.labels);
  }
}

}  // namespace
}  // namespace qib2::ui
