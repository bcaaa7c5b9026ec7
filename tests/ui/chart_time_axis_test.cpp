// The chart's x axis by FCPU date-time (UTC), chosen from its context menu.

#include <gtest/gtest.h>

#include "support/chart_fixture.h"

namespace qib2::uitest {
namespace {

// NumberedBeacon(n) sends its FCPU clock as kFirstClock + 60 n: 2013-03-10 14:03:05 UTC on.
constexpr std::int32_t kFirstClock = 1362924125;

double ClockOf(int n) { return kFirstClock + 60.0 * n; }

class ChartTimeAxisTest : public ChartFixture {
 protected:
  double Value(int n) const { return RecordOf(*expected_, n).Value(38); }

  // Every x label is the program's date-time text of its tick, or the time of day that text ends
  // with; the first label is always the whole text.
  void ExpectTimeLabels() const {
    auto* axis = qobject_cast<QCategoryAxis*>(Chart().chart()->axes(Qt::Horizontal).value(0));
    const QStringList labels = axis->categoriesLabels();
    ASSERT_GE(labels.size(), 2);
    for (const QString& label : labels) {
      const double tick = axis->endValue(label);
      EXPECT_GE(tick, axis->min());
      EXPECT_LE(tick, axis->max());
      const QString full = QString::fromStdString(formats_.DateTimeText(static_cast<std::int32_t>(tick)));
      if (label == labels.front()) {
        EXPECT_EQ(label, full);
      } else {
        EXPECT_TRUE(label == full || full.endsWith(QLatin1Char(' ') + label)) << label.toStdString();
      }
    }
  }
};

TEST_F(ChartTimeAxisTest, TheMenuPutsEveryPointAtItsFcpuTimeWithDateTimeLabels) {
  OpenNumbered(30);
  Menu("ChartAxisTime");
  EXPECT_EQ(Chart().XAxis(), ui::ChartXAxis::kFcpuTime);
  EXPECT_TRUE(Find<QAction>(QStringLiteral("ChartAxisTime"))->isChecked());
  EXPECT_FALSE(Find<QAction>(QStringLiteral("ChartAxisBeacon"))->isChecked());

  QList<QPointF> expected;
  for (int n = 1; n <= 30; ++n) expected.append(QPointF(ClockOf(n), Value(n)));
  EXPECT_EQ(Chart().Points(), expected);
  EXPECT_EQ(Chart().VisibleRange(), (std::pair<double, double>(ClockOf(1), ClockOf(30))));
  ExpectTimeLabels();

  // The marker and a click work by time as well.
  ScrollBar()->setValue(4);
  EXPECT_TRUE(Chart().MarkerShown());
  Click(PointPosition(ClockOf(11), Value(11)));
  EXPECT_EQ(ScrollBar()->value(), 11);

  Menu("ChartAxisBeacon");
  EXPECT_EQ(Chart().Points().front(), QPointF(1, Value(1)));
  EXPECT_EQ(XLabels(), (QStringList{"5", "10", "15", "20", "25", "30"}));
}

TEST_F(ChartTimeAxisTest, ZoomedBeaconsStayInViewAcrossTheSwitchAndTheLabelsFollowTheZoom) {
  OpenNumbered(3000);
  Chart().ZoomTo(1000, 1100);
  Menu("ChartAxisTime");
  EXPECT_EQ(Chart().VisibleRange(), (std::pair<double, double>(ClockOf(1000), ClockOf(1100))));
  EXPECT_EQ(Chart().Statistics().count, 101);
  ExpectTimeLabels();

  Chart().ZoomTo(ClockOf(1500), ClockOf(1510));
  EXPECT_EQ(Chart().Statistics().count, 11);
  ExpectTimeLabels();

  Menu("ChartAxisBeacon");
  EXPECT_EQ(Chart().VisibleRange(), (std::pair<double, double>(1500, 1510)));
}

TEST_F(ChartTimeAxisTest, BeaconsAreChartedInTimeOrderWhenTheClockWentBack) {
  // The clock jumps back by an hour after beacon 3 (a reset): beacons 4 and 5 come first in time,
  // an hour before the others, and so in a pass of their own.
  std::vector<BeaconBytes> beacons;
  const std::int32_t clocks[] = {7200, 7260, 7320, 3600, 3660};
  for (int n = 1; n <= 5; ++n) beacons.push_back(NumberedBeacon(n).I32(29, kFirstClock + clocks[n - 1]));
  const QString path = WriteCapture(QStringLiteral("reset.kss"), test::Capture(beacons));
  expected_ = Decode(path);
  Open(path);
  Menu("ChartAxisTime");

  const QList<QPointF> expected = {{kFirstClock + 3600.0, Value(4)},
                                   {kFirstClock + 3660.0, Value(5)},
                                   {kFirstClock + 7200.0, Value(1)},
                                   {kFirstClock + 7260.0, Value(2)},
                                   {kFirstClock + 7320.0, Value(3)}};
  EXPECT_EQ(Chart().Runs(), (QList<QList<QPointF>>{expected.mid(0, 2), expected.mid(2)}));
  const QPoint fourth = PointPosition(kFirstClock + 3600.0, Value(4));
  EXPECT_EQ(Chart().PointTextAt(fourth),
            QStringLiteral("#4: ") + QString::fromStdString(formats_.ChannelText(RecordOf(*expected_, 4), 38)));
  Click(fourth);
  EXPECT_EQ(ScrollBar()->value(), 4);
}

}  // namespace
}  // namespace qib2::uitest
