/*
 * Holds the conversions of seconds to texts and calendar dates to values worked out by hand, then
 * to Qt's calendar across the signed 32-bit range. Each case stands alone. UnixToDate returns an
 * optional, so the tests check it before reading its fields.
 */
#include "beacon/time_conv.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>
#include <cmath>
#include <limits>

namespace qib2 {
namespace {

TEST(SecondsToDayTimeTest, DaysRoundTowardMinusInfinity) {
  struct Case {
    std::int32_t s;
    const char* text;
  };
  // The day is floored and the time of day stays within 0 to 86399: -1 is day -1 plus 86399 s,
  // hence "-1d 23:59:59", where truncating division would give day 0.
  for (const Case& c : {Case{0, "0d 00:00:00"}, Case{59, "0d 00:00:59"}, Case{86399, "0d 23:59:59"}, Case{86400, "1d 00:00:00"},
                        Case{90061, "1d 01:01:01"}, Case{2147483647, "24855d 03:14:07"}, Case{-1, "-1d 23:59:59"},
                        Case{-86400, "-1d 00:00:00"}, Case{-86401, "-2d 23:59:59"}, Case{-2147483647 - 1, "-24856d 20:45:52"}}) {
    EXPECT_EQ(SecondsToDayTime(c.s), c.text) << c.s;
  }
}

TEST(UnixToDateTest, DocumentedDates) {
  struct Case {
    double n;
    CivilDateTime t;
  };
  // The last field is the weekday, 1 for Monday to 7 for Sunday, as in Qt.
  const Case cases[] = {
      {0, {1970, 1, 1, 0, 0, 0, 4}},
      {1362925325, {2013, 3, 10, 14, 22, 5, 7}},
      {-1, {1969, 12, 31, 23, 59, 59, 3}},
      {2147483647, {2038, 1, 19, 3, 14, 7, 2}},
      {-2147483648.0, {1901, 12, 13, 20, 45, 52, 5}},
      {951782400, {2000, 2, 29, 0, 0, 0, 2}},
  };
  for (const Case& c : cases) {
    const auto t = UnixToDate(c.n);
    ASSERT_TRUE(t) << c.n;
    EXPECT_EQ(std::tie(t->year, t->month, t->day, t->hour, t->minute, t->second, t->day_of_week),
              std::tie(c.t.year, c.t.month, c.t.day, c.t.hour, c.t.minute, c.t.second, c.t.day_of_week))
        << c.n;
  }
}

TEST(UnixToDateTest, AgreesWithQtOverTheWholeRange) {
  const QDateTime epoch(QDate(1970, 1, 1), QTime(0, 0), QTimeZone::utc());
  // The step is 330 days and 51833 s, so date, weekday and time of day all shift between samples;
  // the 64-bit counter can pass the upper bound without overflowing.
  for (std::int64_t n = -2147483648LL; n <= 2147483647LL; n += 7919 * 3607) {
    const QDateTime qt = epoch.addSecs(n);
    const auto t = UnixToDate(static_cast<double>(n));
    ASSERT_TRUE(t);
    ASSERT_EQ(QDate(t->year, t->month, t->day), qt.date()) << n;
    ASSERT_EQ(QTime(t->hour, t->minute, t->second), qt.time()) << n;
    ASSERT_EQ(t->day_of_week, qt.date().dayOfWeek()) << n;
  }
}

TEST(UnixToDateTest, OutsideTheDateRangeHasNoValue) {
  EXPECT_FALSE(UnixToDate(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_FALSE(UnixToDate(std::numeric_limits<double>::infinity()));
  // Finite, but beyond any 64-bit integer: the range has to be checked before a cast.
  EXPECT_FALSE(UnixToDate(1e300));
  EXPECT_TRUE(UnixToDate(253402300799.0));  // 9999-12-31 23:59:59
  EXPECT_FALSE(UnixToDate(253402300800.0));
  EXPECT_TRUE(UnixToDate(-59011459200.0));  // 0100-01-01 00:00:00
  EXPECT_FALSE(UnixToDate(-59011459201.0));
}

}  // namespace
}  // namespace qib2
