#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ui/chart/column_reduction.h"

namespace qib2::ui {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

QList<QPointF> ReduceValues(int columns, const std::vector<double>& values) {
  return ColumnReduction(columns).Reduce(static_cast<std::int64_t>(values.size()),
                                         [&](std::int64_t n) { return values[static_cast<std::size_t>(n - 1)]; });
}

TEST(ColumnReductionTest, FewPointsAreAllKeptExactlyExceptThoseWithoutValue) {
  const auto points = ReduceValues(10, {0.5, kNaN, -2, 7});
  const QList<QPointF> expected = {{1, 0.5}, {3, -2}, {4, 7}};
  EXPECT_EQ(points, expected);
}

TEST(ColumnReductionTest, NoRecordsGiveNoPoints) { EXPECT_TRUE(ReduceValues(10, {}).isEmpty()); }

TEST(ColumnReductionTest, EachColumnKeepsFirstLowestHighestAndLastInRecordOrder) {
  // Two columns of 50 records: a flat line with one spike up and one down in the first column.
  std::vector<double> values(100, 1.0);
  values[9] = 40;   // record 10
  values[29] = -5;  // record 30
  const auto points = ReduceValues(2, values);
  const QList<QPointF> expected = {{1, 1}, {10, 40}, {30, -5}, {50, 1}, {51, 1}, {100, 1}};
  EXPECT_EQ(points, expected);
}

TEST(ColumnReductionTest, LargeRunsStayWithinFourPointsPerColumnAndKeepTheExtremes) {
  std::vector<double> values;
  for (int n = 1; n <= 1'000'000; ++n) values.push_back(std::sin(n * 0.001));
  values[123'456] = 9;     // record 123457
  values[654'320] = kNaN;  // no point, whichever column it falls in
  values[777'776] = -9;    // record 777777
  const auto points = ReduceValues(769, values);
  EXPECT_LE(points.size(), 4 * 769);
  EXPECT_TRUE(points.contains(QPointF(123'457, 9)));
  EXPECT_TRUE(points.contains(QPointF(777'777, -9)));
  EXPECT_EQ(points.front().x(), 1);
  EXPECT_EQ(points.back().x(), 1'000'000);
  for (qsizetype i = 1; i < points.size(); ++i) ASSERT_LT(points[i - 1].x(), points[i].x());
  for (const QPointF& p : points) ASSERT_FALSE(std::isnan(p.y()));
}

TEST(ColumnReductionTest, AColumnWithoutValuesGetsNoPoint) {
  std::vector<double> values(40, kNaN);
  values[0] = 3;  // only the first column (records 1..20) has a value
  const auto points = ReduceValues(2, values);
  const QList<QPointF> expected = {{1, 3}};
  EXPECT_EQ(points, expected);
}

}  // namespace
}  // namespace qib2::ui
