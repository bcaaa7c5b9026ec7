// The chart's model on its own: beacons in a store made in memory, no widget. What it holds is
// what the chart draws: the visible range, the thinned points and their gaps, the statistics.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <cmath>
#include <functional>
#include <set>
#include <vector>

#include "support/beacon_bytes.h"
#include "ui/chart/chart_model.h"

namespace qib2::uitest {
namespace {

using test::BeaconBytes;
using test::NumberedBeacon;
using ui::ChartModel;
using ui::ChartXAxis;
using Runs = QList<QList<QPointF>>;

// The plot of MSChart1 is about this wide.
constexpr int kColumns = 700;
// NumberedBeacon(n) sends its FCPU clock as kFirstClock + 60 n.
constexpr std::int32_t kFirstClock = 1362924125;
// Channel 56 (Temperature +X) reads an LM20 sensor field: beyond the sensor's curve it has no value.
constexpr int kGapChannel = 56;
constexpr int kMag = 38;

double ClockOf(int n) { return kFirstClock + 60.0 * n; }

BeaconBytes WithoutGapValue(BeaconBytes beacon) { return beacon.U16(153, 60000); }

void Fill(BeaconStore& store, const std::vector<BeaconBytes>& beacons) {
  store.StartLoad();
  std::int64_t n = 0;
  for (const BeaconBytes& beacon : beacons) store.Add(++n, beacon.Positions());
}

std::vector<BeaconBytes> Numbered(int count, const std::set<int>& without_gap_value = {}) {
  std::vector<BeaconBytes> beacons;
  for (int n = 1; n <= count; ++n) {
    beacons.push_back(without_gap_value.contains(n) ? WithoutGapValue(NumberedBeacon(n)) : NumberedBeacon(n));
  }
  return beacons;
}

// The runs of a reduction as separate lists of points.
Runs RunsOf(const ui::ReducedRuns& reduced) {
  Runs runs;
  qsizetype begin = 0;
  for (qsizetype b = 0; b <= reduced.breaks.size(); ++b) {
    const qsizetype end = b < reduced.breaks.size() ? reduced.breaks[b] : reduced.points.size();
    if (end > begin) runs.append(reduced.points.mid(begin, end - begin));
    begin = end;
  }
  return runs;
}

class ChartModelTest : public ::testing::Test {
 protected:
  // A model over `count` numbered beacons, charting channel 38.
  void Chart(const std::vector<BeaconBytes>& beacons, int channel = kMag) {
    Fill(store_, beacons);
    model_.Plot(channel);
  }
  double Value(std::int64_t n, int channel = kMag) const {
    BeaconRecord record;
    store_.Record(n, record);
    return record.Value(channel);
  }
  QList<QPointF> PointsOf(std::initializer_list<int> beacons, int channel = kMag) const {
    QList<QPointF> points;
    for (const int n : beacons) points.append(QPointF(n, Value(n, channel)));
    return points;
  }
  Runs MainRuns() const { return RunsOf(model_.Main().runs); }
  double Low() const { return model_.VisibleRange().first; }
  double High() const { return model_.VisibleRange().second; }

  BeaconStore store_;
  TextFormats formats_{QLocale::c()};
  int columns_ = kColumns;
  ChartModel model_{store_, formats_, [this] { return columns_; }};
};

TEST_F(ChartModelTest, AZoomRevealsEveryBeaconInItWithOneBeyondEitherEdge) {
  Chart(Numbered(5000));
  EXPECT_LT(model_.Main().runs.points.size(), 5000);
  EXPECT_EQ(model_.Main().stats.count, 5000);

  model_.ZoomTo(1000.4, 1100.6);
  ASSERT_TRUE(model_.IsZoomed());
  QList<QPointF> expected;
  for (int n = 1000; n <= 1101; ++n) expected.append(QPointF(n, Value(n)));
  EXPECT_EQ(model_.Main().runs.points, expected);
  EXPECT_EQ(model_.Main().stats.count, 100);
  EXPECT_EQ(model_.FirstVisible(), 1000);  // positions are 0-based: beacon 1001
  EXPECT_EQ(model_.LastVisible(), 1099);
}

TEST_F(ChartModelTest, TheZoomIsClampedSlidInsideAndNeverNarrowerThanFourBeacons) {
  Chart(Numbered(5000));
  struct Case {
    const char* name;
    double low, high;
    bool zoomed;
    std::pair<double, double> range;
    std::int64_t count;
  };
  const Case cases[] = {
      {"inside", 2000, 2500, true, {2000, 2500}, 501},
      {"narrower than four", 1000, 1000.5, true, {998.25, 1002.25}, 4},
      // The end it stops at is the first or last beacon itself, not a rounding of it.
      {"before the first beacon", -100, 100, true, {1, 201}, 201},
      {"after the last beacon", 4900, 5100, true, {4800, 5000}, 201},
      {"everything", -10, 6000, false, {1, 5000}, 5000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model_.ZoomTo(c.low, c.high);
    EXPECT_EQ(model_.IsZoomed(), c.zoomed);
    EXPECT_EQ(model_.VisibleRange(), c.range);
    EXPECT_EQ(model_.Main().stats.count, c.count);
    model_.ResetZoom();
  }
  // Nothing a range could mean: the zoom stays as it was.
  model_.ZoomTo(2000, 2500);
  for (const auto& [low, high] : {std::pair(10.0, 5.0), std::pair(std::nan(""), 5.0), std::pair(1.0, HUGE_VAL)}) {
    model_.ZoomTo(low, high);
    EXPECT_EQ(model_.VisibleRange(), (std::pair<double, double>(2000, 2500)));
  }
  model_.ResetZoom();
  EXPECT_FALSE(model_.IsZoomed());
  EXPECT_EQ(model_.VisibleRange(), (std::pair<double, double>(1, 5000)));
  EXPECT_EQ(model_.Main().stats.count, 5000);
}

TEST_F(ChartModelTest, AnotherChannelKeepsTheZoomAnotherCountOrStoreShowsEveryBeacon) {
  Chart(Numbered(5000));
  model_.ZoomTo(1000, 1100);
  model_.Plot(12);
  EXPECT_EQ(model_.VisibleRange(), (std::pair<double, double>(1000, 1100)));
  EXPECT_EQ(model_.Main().runs.points.size(), 103);

  Chart(Numbered(300), 12);
  EXPECT_FALSE(model_.IsZoomed());
  EXPECT_EQ(model_.VisibleRange(), (std::pair<double, double>(1, 300)));

  model_.ZoomTo(2, 7);
  model_.SetMarker(4);
  BeaconStore other;
  Fill(other, Numbered(3));
  model_.SetStore(other);
  EXPECT_TRUE(model_.Main().runs.points.isEmpty());
  EXPECT_EQ(model_.PlottedCount(), 0);
  EXPECT_FALSE(model_.IsZoomed());
  EXPECT_EQ(model_.MarkedBeacon(), 0);
  model_.Plot(12);
  EXPECT_EQ(model_.Main().runs.points, (QList<QPointF>{{1, 10}, {2, 20}, {3, 30}}));
}

TEST_F(ChartModelTest, OnlyValueChannelsAreCharted) {
  Chart(Numbered(5));
  for (const int k : {0, 1, 3, 149, 150, -1}) {
    model_.Plot(k);
    EXPECT_EQ(model_.Main().channel, kMag) << k;
    model_.SetOverlay(k);
    EXPECT_EQ(model_.Overlay().channel, 0) << k;
  }
}

TEST_F(ChartModelTest, EveryBeaconWithoutAValueBreaksTheLineAlsoWhenThinned) {
  Chart(Numbered(10, {3, 7, 8}), kGapChannel);
  const auto value = [&](int n) { return Value(n, kGapChannel); };
  const auto run = [&](std::initializer_list<int> beacons) {
    QList<QPointF> points;
    for (const int n : beacons) points.append(QPointF(n, value(n)));
    return points;
  };
  EXPECT_EQ(MainRuns(), (Runs{run({1, 2}), run({4, 5, 6}), run({9, 10})}));

  constexpr int kBeacons = 5000;
  Chart(Numbered(kBeacons, {1234, 2500, 2501, 4000}), kGapChannel);
  EXPECT_LT(model_.Main().runs.points.size(), kBeacons);
  const Runs runs = MainRuns();
  ASSERT_EQ(runs.size(), 4);  // 2500 and 2501 are one gap
  const int gaps[] = {1234, 2500, 4000};
  for (int i = 0; i < 3; ++i) {
    EXPECT_LT(runs[i].back().x(), gaps[i]);
    EXPECT_GT(runs[i + 1].front().x(), gaps[i]);
  }
  EXPECT_EQ(runs.front().front().x(), 1);
  EXPECT_EQ(runs.back().back().x(), kBeacons);
  EXPECT_EQ(model_.Main().stats.count, kBeacons - 4);
}

// Where pixel columns share beacons, each column gives the band of its values (lowest to
// highest) and their mean, which the chart draws as a line through the band.
TEST_F(ChartModelTest, ColumnsSharingBeaconsGiveTheBandOfTheirValuesAndTheirMean) {
  struct Case {
    const char* name;
    int beacons;
    std::pair<double, double> zoom;  // {0, 0}: none
    bool banded;
  };
  const Case cases[] = {
      {"thinned, about seven a column", 5000, {0, 0}, true},
      {"every beacon kept, two or three a column", 2000, {0, 0}, true},
      {"zoomed in to fewer beacons than columns", 5000, {1000, 1600}, false},
      {"fewer beacons than columns", 600, {0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Chart(Numbered(c.beacons));
    if (c.zoom.second > 0) model_.ZoomTo(c.zoom.first, c.zoom.second);
    const QList<ui::BandColumn>& band = model_.Main().runs.band;
    if (!c.banded) {
      EXPECT_TRUE(band.isEmpty());
      continue;
    }
    // The columns the visible range is cut into, by beacon: column_ / span of the range each.
    const double low = Low();
    const double scale = columns_ / (High() - low);
    std::vector<std::vector<int>> columns(static_cast<std::size_t>(columns_));
    for (int n = 1; n <= c.beacons; ++n) {
      const auto column = std::min(columns_ - 1, static_cast<int>((n - low) * scale));
      columns[static_cast<std::size_t>(column)].push_back(n);
    }
    ASSERT_EQ(band.size(), columns_);
    EXPECT_TRUE(model_.Main().runs.band_breaks.isEmpty());
    for (int j = 0; j < columns_; ++j) {
      const std::vector<int>& beacons = columns[static_cast<std::size_t>(j)];
      double lowest = 1e300, highest = -1e300, sum = 0, sum_x = 0;
      for (const int n : beacons) {
        lowest = std::min(lowest, Value(n));
        highest = std::max(highest, Value(n));
        sum += Value(n);
        sum_x += n;
      }
      const auto count = static_cast<double>(beacons.size());
      const ui::BandColumn& column = band[j];
      ASSERT_EQ(column.low, lowest) << j;
      ASSERT_EQ(column.high, highest) << j;
      ASSERT_NEAR(column.mean, sum / count, 1e-9 * std::max(1.0, std::fabs(column.mean))) << j;
      ASSERT_NEAR(column.x, sum_x / count, 1e-9 * column.x) << j;
      ASSERT_GE(column.mean, column.low) << j;
      ASSERT_LE(column.mean, column.high) << j;
    }
  }
}

// The band breaks as the line does: a gap between two columns, or inside one, parts it there.
TEST_F(ChartModelTest, TheBandBreaksWhereABeaconHasNoValue) {
  // Ten columns of a hundred beacons: beacon 150 lies inside column 1, 301..400 are column 3.
  columns_ = 10;
  std::set<int> missing{150};
  for (int n = 301; n <= 400; ++n) missing.insert(n);
  Chart(Numbered(1000, missing), kGapChannel);
  const ui::ReducedRuns& runs = model_.Main().runs;
  ASSERT_EQ(runs.band.size(), 9);
  EXPECT_EQ(runs.band[2].x, 250.5);
  EXPECT_EQ(runs.band[3].x, 450.5);
  EXPECT_EQ(runs.band_breaks, (QList<qsizetype>{2, 3}));
}

TEST_F(ChartModelTest, TheTimeAxisPutsEveryBeaconAtItsClockAndKeepsZoomedBeaconsInView) {
  Chart(Numbered(3000));
  model_.ZoomTo(1000, 1100);
  model_.SetXAxis(ChartXAxis::kFcpuTime);
  EXPECT_EQ(model_.XAxis(), ChartXAxis::kFcpuTime);
  EXPECT_EQ(model_.VisibleRange(), (std::pair<double, double>(ClockOf(1000), ClockOf(1100))));
  EXPECT_EQ(model_.Main().stats.count, 101);
  EXPECT_EQ(model_.Main().runs.points.front(), QPointF(ClockOf(999), Value(999)));
  EXPECT_EQ(model_.XOfBeacon(1234), ClockOf(1234));

  model_.ZoomTo(ClockOf(1500), ClockOf(1510));
  EXPECT_EQ(model_.Main().stats.count, 11);
  model_.SetXAxis(ChartXAxis::kBeaconNumber);
  EXPECT_EQ(model_.VisibleRange(), (std::pair<double, double>(1500, 1510)));

  model_.ResetZoom();
  model_.SetXAxis(ChartXAxis::kFcpuTime);
  EXPECT_FALSE(model_.IsZoomed());
  EXPECT_EQ(model_.VisibleRange(), (std::pair<double, double>(ClockOf(1), ClockOf(3000))));
}

TEST_F(ChartModelTest, BeaconsAreWalkedInTimeOrderAndTheLineBreaksBetweenPasses) {
  struct Case {
    const char* name;
    std::vector<std::int32_t> clocks;
    // Beacons in time order, each run of them unbroken.
    std::vector<std::vector<int>> runs_by_time;
    std::size_t runs_by_number;
  };
  const Case cases[] = {
      // The clock jumps back by an hour after beacon 3 (a reset): beacons 4 and 5 come first in
      // time, an hour before the others, and so in a pass of their own.
      {"clock reset", {7200, 7260, 7320, 3600, 3660}, {{4, 5}, {1, 2, 3}}, 1},
      // Beacons 1..4 a minute apart, then 5..7 after eleven minutes without one, then 8 ten
      // minutes on: ten minutes is still one pass.
      {"passes", {0, 60, 120, 180, 840, 900, 960, 1560}, {{1, 2, 3, 4}, {5, 6, 7, 8}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BeaconBytes> beacons;
    for (std::size_t i = 0; i < c.clocks.size(); ++i) {
      beacons.push_back(NumberedBeacon(static_cast<int>(i + 1)).I32(29, kFirstClock + c.clocks[i]));
    }
    model_.SetXAxis(ChartXAxis::kBeaconNumber);
    Chart(beacons);
    EXPECT_EQ(MainRuns().size(), c.runs_by_number);
    model_.SetXAxis(ChartXAxis::kFcpuTime);
    Runs expected;
    for (const std::vector<int>& run : c.runs_by_time) {
      QList<QPointF> points;
      for (const int n : run) points.append(QPointF(kFirstClock + c.clocks[static_cast<std::size_t>(n - 1)], Value(n)));
      expected.append(points);
    }
    EXPECT_EQ(MainRuns(), expected);
  }
  // Zoomed into the second pass, the line still stops short of the first.
  model_.ZoomTo(kFirstClock + 600.0, kFirstClock + 1000.0);
  const Runs runs = MainRuns();
  ASSERT_EQ(runs.size(), 2);
  EXPECT_EQ(runs.front().front(), QPointF(kFirstClock + 180.0, Value(4)));
  EXPECT_EQ(runs.back().front(), QPointF(kFirstClock + 840.0, Value(5)));
  EXPECT_EQ(runs.back().back(), QPointF(kFirstClock + 1560.0, Value(8)));
}

TEST_F(ChartModelTest, AZoomIntoAnotherLoadsTimesIsDroppedWhenTheCountIsTheSame) {
  Chart(Numbered(30));
  model_.SetXAxis(ChartXAxis::kFcpuTime);
  model_.ZoomTo(ClockOf(10), ClockOf(20));
  // Thirty beacons again, a year later: the zoom would show none of them.
  std::vector<BeaconBytes> later;
  for (int n = 1; n <= 30; ++n) later.push_back(NumberedBeacon(n).I32(29, kFirstClock + 365 * 86400 + 60 * n));
  Chart(later);
  EXPECT_FALSE(model_.IsZoomed());
  EXPECT_EQ(model_.Main().stats.count, 30);
}

TEST_F(ChartModelTest, TheStatisticsLineCountsTheVisibleValues) {
  // Channel 12 of beacon n is 10 n mA, channel 31 is n; channel 56 has no value in beacons 3..6.
  Chart(Numbered(10, {3, 4, 5, 6}), 12);
  const auto line = [&](int n, double low, double high, double mean, const char* unit) {
    const auto fixed = [&](double v) { return QString::fromStdString(formats_.Fixed2(v)); };
    return QStringLiteral("n %1   min %2   max %3   mean %4 %5")
        .arg(n)
        .arg(fixed(low), fixed(high), fixed(mean), QLatin1String(unit));
  };
  const double t2 = Value(2, kGapChannel);
  const double t7 = Value(7, kGapChannel);
  struct Case {
    const char* name;
    std::function<void()> step;
    QString line;
  };
  const Case cases[] = {
      {"every beacon", [] {}, line(10, 10, 100, 55, "mA")},
      {"zoomed to 2..7", [&] { model_.ZoomTo(2, 7); }, line(6, 20, 70, 45, "mA")},
      {"a channel with gaps", [&] { model_.Plot(kGapChannel); }, line(2, std::min(t2, t7), std::max(t2, t7), (t2 + t7) / 2, "C")},
      {"nothing but gaps", [&] { model_.ZoomTo(2.5, 6.5); }, QStringLiteral("no values")},
      {"with an overlay",
       [&] {
         model_.ResetZoom();
         model_.Plot(12);
         model_.SetOverlay(31);
       },
       QStringLiteral("5V Current(EPS): ") + line(10, 10, 100, 55, "mA") + QStringLiteral("   |   UHF FN CMD: ") +
           line(10, 1, 10, 5.5, "cmds")},
      {"overlay removed", [&] { model_.SetOverlay(0); }, line(10, 10, 100, 55, "mA")},
      {"an empty store", [&] { Chart({}); }, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.step();
    EXPECT_EQ(model_.StatisticsLine(), c.line);
  }
}

TEST_F(ChartModelTest, EveryChangeIsSignalledAndAMarkerMoveChangesNothingElse) {
  Chart(Numbered(40));
  QSignalSpy changed(&model_, &ChartModel::Changed);
  QSignalSpy channels(&model_, &ChartModel::ChannelsChanged);
  const auto last = [&] { return changed.takeLast().at(0).value<ChartModel::Change>(); };

  model_.ZoomTo(5, 30);
  EXPECT_EQ(last(), ChartModel::Change::kWhole);
  const ui::ReducedRuns before = model_.Main().runs;
  model_.SetMarker(7);
  EXPECT_EQ(last(), ChartModel::Change::kMarker);
  EXPECT_EQ(model_.MarkedBeacon(), 7);
  EXPECT_EQ(model_.Main().runs.points, before.points);
  model_.SetOverlay(12);
  EXPECT_EQ(last(), ChartModel::Change::kOverlay);
  EXPECT_EQ(channels.count(), 1);
  EXPECT_EQ(
      RunsOf(model_.Overlay().runs),
      (Runs{PointsOf({4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31},
                     12)}));
  model_.Plot(31);
  EXPECT_EQ(last(), ChartModel::Change::kWhole);
  EXPECT_EQ(channels.count(), 2);
  EXPECT_TRUE(changed.isEmpty());
}

TEST_F(ChartModelTest, WhileZoomedTheVisibleRangeFollowsTheMarkedBeacon) {
  Chart(Numbered(5000));
  struct Case {
    const char* name;
    ChartXAxis axis;
    std::int64_t beacon;
    std::pair<double, double> range;
  };
  const Case cases[] = {
      {"inside", ChartXAxis::kBeaconNumber, 1050, {1000, 1100}},
      {"after the range", ChartXAxis::kBeaconNumber, 1250, {1150, 1250}},
      {"before the range", ChartXAxis::kBeaconNumber, 900, {900, 1000}},
      {"far after it", ChartXAxis::kBeaconNumber, 4990, {4890, 4990}},
      {"the last beacon", ChartXAxis::kBeaconNumber, 5000, {4900, 5000}},
      {"by time", ChartXAxis::kFcpuTime, 1250, {ClockOf(1150), ClockOf(1250)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model_.SetXAxis(ChartXAxis::kBeaconNumber);
    model_.ZoomTo(1000, 1100);
    model_.SetXAxis(c.axis);
    model_.SetMarker(c.beacon);
    EXPECT_TRUE(model_.IsZoomed());
    EXPECT_EQ(model_.VisibleRange(), c.range);
    EXPECT_EQ(model_.MarkedBeacon(), c.beacon);
  }
  // Unzoomed, or no beacon shown: the range stays.
  model_.SetXAxis(ChartXAxis::kBeaconNumber);
  model_.ResetZoom();
  model_.SetMarker(10);
  EXPECT_FALSE(model_.IsZoomed());
  model_.ZoomTo(1000, 1100);
  for (const std::int64_t n : {0, 5001}) {
    model_.SetMarker(n);
    EXPECT_EQ(model_.VisibleRange(), (std::pair<double, double>(1000, 1100)));
  }
}

// Points a distance of x alone apart: the beacon whose x is nearest within the reach.
TEST_F(ChartModelTest, TheBeaconNearAnXIsTheNearestPointWithAValue) {
  Chart(Numbered(10, {5}), kGapChannel);
  const auto by_x = [](double x) {
    return [x](double point_x, double, const ui::ChartTraceData&) { return (point_x - x) * (point_x - x); };
  };
  struct Case {
    double x;
    double reach;
    std::int64_t beacon;
  };
  const Case cases[] = {
      {3.2, 1, 3}, {3.6, 1, 4}, {5, 0.5, 0} /* beacon 5 has no value */, {5, 1, 6} /* a tie: the later */,
      {0.2, 1, 1}, {12, 1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(model_.BeaconNear(c.x, c.reach, c.reach * c.reach, by_x(c.x)), c.beacon) << c.x;
  }
  model_.SetXAxis(ChartXAxis::kFcpuTime);
  EXPECT_EQ(model_.BeaconNear(ClockOf(7) + 20, 60, 3600, by_x(ClockOf(7) + 20)), 7);
}

TEST_F(ChartModelTest, GrowingTakesInTheNewBeaconsAsAPlotOfAllWould) {
  struct Case {
    const char* name;
    std::size_t plotted;  // beacons there at the Plot; a live reception starts at none
    int columns;
    ChartXAxis axis;
  };
  const Case cases[] = {
      {"a point each", 5, kColumns, ChartXAxis::kBeaconNumber},
      {"from no beacon", 0, kColumns, ChartXAxis::kBeaconNumber},
      {"thinned", 5, 8, ChartXAxis::kBeaconNumber},
      {"by time", 0, kColumns, ChartXAxis::kFcpuTime},
  };
  // Beacons 6 and 11 have no value of the gap channel.
  const std::vector<BeaconBytes> beacons = Numbered(12, {6, 11});
  const auto with_values = [](std::size_t count) {
    return static_cast<std::int64_t>(count) - (count >= 11 ? 2 : count >= 6 ? 1 : 0);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    columns_ = c.columns;
    model_.SetXAxis(c.axis);
    Chart({beacons.begin(), beacons.begin() + static_cast<std::ptrdiff_t>(c.plotted)}, kGapChannel);
    model_.SetOverlay(12);
    for (std::size_t n = c.plotted + 1; n <= beacons.size(); ++n) {
      store_.Add(static_cast<std::int64_t>(n), beacons[n - 1].Positions());
      model_.Grow();
      // Every beacon so far counts, the newest too.
      EXPECT_EQ(model_.Main().stats.count, with_values(n)) << n;
      EXPECT_EQ(model_.Overlay().stats.count, static_cast<std::int64_t>(n)) << n;
    }
    const ui::ReducedRuns grown = model_.Main().runs;
    const ui::ReducedRuns grown_overlay = model_.Overlay().runs;
    const QString grown_line = model_.StatisticsLine();
    EXPECT_EQ(model_.PlottedCount(), 12);
    model_.Plot(kGapChannel);
    EXPECT_EQ(RunsOf(grown), MainRuns());
    EXPECT_EQ(RunsOf(grown_overlay), RunsOf(model_.Overlay().runs));
    EXPECT_EQ(grown_line, model_.StatisticsLine());
    model_.SetOverlay(0);
  }
}

}  // namespace
}  // namespace qib2::uitest
