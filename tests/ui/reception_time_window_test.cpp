// Reception times in the window: beside the FCPU date-time of the beacon shown, and as the
// chart's third x axis, which leaves out the beacons the capture gave no time.

#include <gtest/gtest.h>

#include <set>

#include "frames/kiss_timestamp.h"
#include "support/chart_fixture.h"
#include "ui/sharing.h"

namespace qib2::uitest {
namespace {

constexpr std::int64_t kFirstReceived = 1'362'925'325'123;  // 2013-03-10 14:22:05.123 UTC

ReceptionTime At(std::int64_t ms) { return ReceptionTime(std::chrono::milliseconds(ms)); }

TEST(ReceptionTimeText, IsUtcToTheMillisecond) {
  struct Case {
    std::int64_t ms;
    const char* text;
  };
  const Case cases[] = {
      {0, "1970-01-01 00:00:00.000"},
      {kFirstReceived, "2013-03-10 14:22:05.123"},
      {951'782'400'007, "2000-02-29 00:00:00.007"},  // a leap day, milliseconds padded
      {1'703'980'799'999, "2023-12-30 23:59:59.999"},
      {253'402'300'799'999, "9999-12-31 23:59:59.999"},  // the last moment a timestamp frame may hold
  };
  for (const Case& c : cases) EXPECT_EQ(ui::ReceptionTimeText(At(c.ms)), QLatin1String(c.text)) << c.ms;
}

class ReceptionTimeWindowTest : public ChartFixture {
 protected:
  // Beacons 1..count; beacon n in `received` after a timestamp frame of kFirstReceived plus the
  // seconds it maps to.
  void OpenReceived(int count, const std::map<int, int>& received) {
    test::Bytes bytes;
    for (int n = 1; n <= count; ++n) {
      if (const auto at = received.find(n); at != received.end()) {
        AppendKissTimestamp(At(kFirstReceived + 1000LL * at->second), bytes);
      }
      const test::Bytes beacon = NumberedBeacon(n).Kiss();
      bytes.insert(bytes.end(), beacon.begin(), beacon.end());
    }
    const QString path = WriteCapture(QStringLiteral("pass.kss"), bytes);
    expected_ = Decode(path);
    Open(path);
    QApplication::processEvents();
  }
  QLineEdit* ReceptionBox() const { return Find<QLineEdit>(QStringLiteral("ReceptionTime")); }
  double Value(int n) const { return RecordOf(*expected_, n).Value(38); }
  static double Second(int offset) { return static_cast<double>(kFirstReceived / 1000 + offset); }
};

TEST_F(ReceptionTimeWindowTest, TheBeaconShownHasItsReceptionTimeBesideItsFcpuDateTimeOrADash) {
  EXPECT_TRUE(ReceptionBox()->text().isEmpty());
  OpenReceived(3, {{1, 0}, {3, 7}});
  EXPECT_EQ(ReceptionBox()->text(), QStringLiteral("2013-03-10 14:22:05.123"));
  EXPECT_TRUE(ReceptionBox()->isReadOnly());
  EXPECT_EQ(ReceptionBox()->parentWidget(), ValueBox(1)->parentWidget());
  EXPECT_FALSE(ReceptionBox()->geometry().intersects(ValueBox(1)->geometry()));
  ScrollBar()->setValue(2);
  EXPECT_EQ(ReceptionBox()->text(), QStringLiteral("\u2014"));
  ScrollBar()->setValue(3);
  EXPECT_EQ(ReceptionBox()->text(), QStringLiteral("2013-03-10 14:22:12.123"));
  // The value boxes show what they showed without the timestamp frames.
  EXPECT_EQ(ShownTexts(), TextsOf(*expected_, 3));

  OpenReceived(2, {});
  EXPECT_EQ(ReceptionBox()->text(), QStringLiteral("\u2014"));
}

TEST_F(ReceptionTimeWindowTest, TheReceptionAxisChartsOnlyDatedBeaconsInTheOrderReceived) {
  // Beacon 4 was received before beacon 1 (a recording put together from two stations); 2 and 5
  // have no time.
  OpenReceived(5, {{1, 60}, {3, 120}, {4, 10}});
  Menu("ChartAxisReception");
  EXPECT_EQ(Chart().XAxis(), ui::ChartXAxis::kReceptionTime);
  EXPECT_TRUE(Find<QAction>(QStringLiteral("ChartAxisReception"))->isChecked());
  EXPECT_FALSE(Find<QAction>(QStringLiteral("ChartAxisTime"))->isChecked());

  const QList<QPointF> expected = {{Second(10), Value(4)}, {Second(60), Value(1)}, {Second(120), Value(3)}};
  EXPECT_EQ(Chart().Points(), expected);
  EXPECT_EQ(Chart().Statistics().count, 3);
  EXPECT_TRUE(Chart().StatisticsLine().endsWith(QStringLiteral("(2 without a reception time left out)")))
      << Chart().StatisticsLine().toStdString();
  EXPECT_TRUE(Chart().PictureTitle().endsWith(
      QString::fromStdString(formats_.DateTimeText(static_cast<std::int32_t>(Second(10)))) + QStringLiteral(" to ") +
      QString::fromStdString(formats_.DateTimeText(static_cast<std::int32_t>(Second(120))))))
      << Chart().PictureTitle().toStdString();

  // A click finds the beacon by its reception time; a beacon without one has no marker.
  Click(PointPosition(Second(10), Value(4)));
  EXPECT_EQ(ScrollBar()->value(), 4);
  EXPECT_TRUE(Chart().MarkerShown());
  ScrollBar()->setValue(2);
  EXPECT_FALSE(Chart().MarkerShown());

  Menu("ChartAxisBeacon");
  EXPECT_EQ(Chart().Points().size(), 5);
  EXPECT_FALSE(Chart().StatisticsLine().contains(QStringLiteral("left out")));
}

TEST_F(ReceptionTimeWindowTest, AZoomKeepsItsBeaconsOnTheReceptionAxisWhereTheyHaveTimes) {
  std::map<int, int> received;
  for (int n = 1; n <= 12; ++n) {
    if (n != 6) received[n] = 10 * n;
  }
  OpenReceived(12, received);
  Chart().ZoomTo(7, 11);
  Menu("ChartAxisReception");
  EXPECT_EQ(Chart().VisibleRange(), (std::pair<double, double>(Second(70), Second(110))));
  // A range that starts at a beacon without a time cannot be found on that axis: all is shown.
  Menu("ChartAxisBeacon");
  Chart().ZoomTo(6, 10);
  Menu("ChartAxisReception");
  EXPECT_FALSE(Chart().IsZoomed());
  EXPECT_EQ(Chart().Points().size(), 11);
}

TEST_F(ReceptionTimeWindowTest, WithoutAnyReceptionTimeTheAxisSaysSoAndChartsNothing) {
  OpenReceived(4, {});
  Menu("ChartAxisReception");
  EXPECT_TRUE(Chart().Points().isEmpty());
  EXPECT_EQ(Chart().StatisticsLine(), QStringLiteral("No beacon has a reception time: nothing to chart over it"));
  EXPECT_FALSE(Chart().MarkerShown());
  // No times to name: no label of seconds after 1970.
  EXPECT_TRUE(XLabels().isEmpty()) << XLabels().join(u'|').toStdString();
  // The next load with times is charted on the axis still chosen.
  OpenReceived(2, {{1, 0}, {2, 5}});
  EXPECT_EQ(Chart().Points(), (QList<QPointF>{{Second(0), Value(1)}, {Second(5), Value(2)}}));
}

}  // namespace
}  // namespace qib2::uitest
