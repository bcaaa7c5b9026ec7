// A beacon without a value breaks the chart's line, also where the line is thinned to pixel
// columns.

#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <limits>
#include <vector>

#include "support/chart_fixture.h"
#include "ui/chart/column_reduction.h"

namespace qib2::uitest {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using Runs = QList<QList<QPointF>>;

// The runs of a reduction of records 1..values.size() over `columns` equal columns.
Runs RunsOf(const ui::ReducedRuns& reduced) {
  Runs runs;
  qsizetype begin = 0;
  for (qsizetype b = 0; b <= reduced.breaks.size(); ++b) {
    const qsizetype end = b < reduced.breaks.size() ? reduced.breaks[b] : reduced.points.size();
    runs.append(reduced.points.mid(begin, end - begin));
    begin = end;
  }
  return runs;
}

ui::ReducedRuns Reduce(int columns, const std::vector<double>& values, ui::ValueStatistics& stats) {
  const auto count = static_cast<std::int64_t>(values.size());
  return ui::ColumnReduction(columns).ReduceRuns(
      1, count, [](std::int64_t n) { return static_cast<double>(n); }, [&](std::int64_t n) { return (n * columns - 1) / count; },
      [&](std::int64_t n) { return values[static_cast<std::size_t>(n - 1)]; }, stats);
}

std::vector<double> Flat(int count, std::initializer_list<std::pair<int, double>> changes) {
  std::vector<double> values(static_cast<std::size_t>(count), 1.0);
  for (const auto& [n, v] : changes) values[static_cast<std::size_t>(n - 1)] = v;
  return values;
}

TEST(ChartGapReductionTest, AMissingValueBreaksTheLineWhetherKeptWholeOrThinned) {
  struct Case {
    const char* name;
    int columns;
    std::vector<double> values;
    Runs runs;
  };
  const Case cases[] = {
      {"few points, one missing", 10, {0.5, kNaN, -2, 7}, {{{1, 0.5}}, {{3, -2}, {4, 7}}}},
      {"few points, a run of missing", 10, {1, kNaN, kNaN, 4, 5}, {{{1, 1}}, {{4, 4}, {5, 5}}}},
      {"missing at both ends only", 10, {kNaN, 2, 3, kNaN}, {{{2, 2}, {3, 3}}}},
      // Two columns of 50: the missing record 20 is thinned away between the kept 10 and 30.
      {"thinned, inside a column",
       2,
       Flat(100, {{10, 40}, {30, -5}, {20, kNaN}}),
       {{{1, 1}, {10, 40}}, {{30, -5}, {50, 1}, {51, 1}, {100, 1}}}},
      // The first record of the second column is missing: its first kept point is 52.
      {"thinned, between two columns", 2, Flat(100, {{51, kNaN}}), {{{1, 1}, {50, 1}}, {{52, 1}, {100, 1}}}},
      {"thinned, a whole column missing",
       4,
       [] {
         std::vector<double> v(100, 2.0);
         for (int n = 26; n <= 50; ++n) v[static_cast<std::size_t>(n - 1)] = kNaN;
         return v;
       }(),
       {{{1, 2}, {25, 2}}, {{51, 2}, {75, 2}, {76, 2}, {100, 2}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::ValueStatistics stats;
    EXPECT_EQ(RunsOf(Reduce(c.columns, c.values, stats)), c.runs);
  }
}

TEST(ChartGapReductionTest, AMillionValuesKeepEveryGapAndCountEveryValue) {
  std::vector<double> values;
  for (int n = 1; n <= 1'000'000; ++n) values.push_back(std::sin(n * 0.001));
  std::vector<int> missing;
  for (int n = 5'000; n <= 1'000'000; n += 10'007) {
    values[static_cast<std::size_t>(n - 1)] = kNaN;
    missing.push_back(n);
  }
  ui::ValueStatistics stats;
  const ui::ReducedRuns reduced = Reduce(769, values, stats);
  EXPECT_LE(reduced.points.size(), 4 * 769);
  ASSERT_EQ(reduced.breaks.size(), static_cast<qsizetype>(missing.size()));
  // Each break stands exactly across its missing record.
  for (std::size_t i = 0; i < missing.size(); ++i) {
    const qsizetype b = reduced.breaks[static_cast<qsizetype>(i)];
    EXPECT_LT(reduced.points[b - 1].x(), missing[i]);
    EXPECT_GT(reduced.points[b].x(), missing[i]);
  }
  EXPECT_EQ(stats.count, 1'000'000 - static_cast<std::int64_t>(missing.size()));
  double high = -2;
  for (const double v : values) {
    if (!std::isnan(v)) high = std::max(high, v);
  }
  EXPECT_EQ(stats.high, high);
}

class ChartGapsTest : public ChartFixture {};

TEST_F(ChartGapsTest, ABeaconAloneBetweenTwoGapsStillShowsAsADot) {
  // Too many points for a dot on each: only the lone one gets its own.
  const QString path = WriteCapture(QStringLiteral("lone.kss"), GapCapture(100, {50, 52}));
  const auto expected = Decode(path);
  Open(path);
  Selector(kGapChannel)->click();
  QApplication::processEvents();
  const double value = RecordOf(*expected, 51).Value(kGapChannel);
  ASSERT_EQ(Chart().Runs().size(), 3);
  ASSERT_EQ(Chart().Runs()[1], (QList<QPointF>{{51, value}}));

  const QImage shown = Viewport()->grab().toImage();
  const QPoint at = PointPosition(51, value);
  int coloured = 0;
  for (int dx = -2; dx <= 2; ++dx) {
    for (int dy = -2; dy <= 2; ++dy) {
      const QColor c = shown.pixelColor(at + QPoint(dx, dy));
      if (c.blue() > 120 && c.red() < 120) ++coloured;
    }
  }
  EXPECT_GE(coloured, 5) << "no dot at beacon 51";
}

}  // namespace
}  // namespace qib2::uitest
