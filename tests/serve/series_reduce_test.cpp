/*
 * Runs ReduceSeries over hand-written series and over a year of readings, comparing both the
 * points it keeps and its count of values. The cases pin down the contract: the range includes
 * both its ends, it is cut into equal columns, and a column yields at most its lowest and its
 * highest point, in time order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "serve/series_reduce.h"

namespace qib2 {
namespace {

using Points = std::vector<SeriesPoint>;

struct ReduceCase {
  const char* name;
  Points series;
  std::int32_t from;
  std::int32_t to;
  // Columns asked for, not points: each may give two. 0 counts as one column.
  int points;
  Points expected;
  // Points of the series inside the range, before reduction: "the low first" keeps 2 of its 4.
  std::int64_t values;
};

TEST(SeriesReduceTest, EachColumnGivesItsLowestAndHighestInTheOrderTheyCame) {
  const std::vector<ReduceCase> cases = {
      {"nothing to reduce", {}, 0, 100, 10, {}, 0},
      {"fewer values than columns: all of them", {{1, 5}, {50, 7}, {99, 6}}, 0, 99, 10, {{1, 5}, {50, 7}, {99, 6}}, 3},
      {"the low first", {{0, 3}, {1, 1}, {2, 9}, {3, 4}}, 0, 3, 1, {{1, 1}, {2, 9}}, 4},
      {"the high first", {{0, 3}, {1, 9}, {2, 1}, {3, 4}}, 0, 3, 1, {{1, 9}, {2, 1}}, 4},
      {"a flat column is one point", {{0, 2}, {1, 2}, {2, 2}}, 0, 2, 1, {{0, 2}}, 3},
      {"both ends are in, the rest out", {{-1, 100}, {0, 1}, {10, 2}, {11, -100}}, 0, 10, 2, {{0, 1}, {10, 2}}, 2},
      {"columns split the range evenly", {{0, 1}, {4, 2}, {5, 3}, {9, 4}}, 0, 9, 2, {{0, 1}, {4, 2}, {5, 3}, {9, 4}}, 4},
      {"an end before the start", {{0, 1}, {5, 2}}, 5, 0, 10, {}, 0},
      {"no columns is one column", {{0, 1}, {5, 2}, {9, 0}}, 0, 9, 0, {{5, 2}, {9, 0}}, 3},
      {"more columns than seconds", {{0, 1}, {1, 2}}, 0, 1, 1000, {{0, 1}, {1, 2}}, 2},
  };
  for (const ReduceCase& c : cases) {
    const ReducedSeries reduced = ReduceSeries(c.series, c.from, c.to, c.points);
    EXPECT_EQ(reduced.points, c.expected) << c.name;
    EXPECT_EQ(reduced.values, c.values) << c.name;
  }
}

// A reading each 30 s makes 1,051,200 points, about 525 to a column of 15,768 s. The spike falls
// in column 234 and the trough in column 1141, so neither can displace the other.
TEST(SeriesReduceTest, AYearAtTwoThousandColumnsKeepsEverySpike) {
  Points series;
  constexpr std::int32_t kYear = 365 * 86400;
  for (std::int32_t t = 0; t < kYear; t += 30) series.push_back({t, 1.0});
  series[123'457].value = 50;   // one beacon's spike
  series[600'001].value = -20;  // and one trough
  const ReducedSeries reduced = ReduceSeries(series, 0, kYear - 1, 2000);
  EXPECT_LE(reduced.points.size(), 4000U);
  EXPECT_EQ(reduced.values, static_cast<std::int64_t>(series.size()));
  const auto has = [&](const SeriesPoint& p) {
    return std::find(reduced.points.begin(), reduced.points.end(), p) != reduced.points.end();
  };
  EXPECT_TRUE(has(series[123'457]));
  EXPECT_TRUE(has(series[600'001]));
  for (std::size_t i = 1; i < reduced.points.size(); ++i) {
    // Strictly less, so a flat column that gave its point twice would fail too.
    ASSERT_LT(reduced.points[i - 1].fcpu_time, reduced.points[i].fcpu_time) << i;
  }
}

}  // namespace
}  // namespace qib2
