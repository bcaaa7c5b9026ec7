// Zooming and panning the chart with the mouse, the wheel and the keys, and what the zoom shows.

#include <gtest/gtest.h>

#include <cmath>

#include "support/chart_fixture.h"

namespace qib2::uitest {
namespace {

constexpr int kBeacons = 5000;
// One pixel of the plot holds a few beacons; gestures land within a pixel or two.
constexpr double kSlack = 16;

class ChartZoomTest : public ChartFixture {
 protected:
  ChartZoomTest() {
    path_ = WriteCapture(QStringLiteral("long.kss"), NumberedCapture(kBeacons));
    expected_ = Decode(path_);
    window_->SetYieldInterval(LoadOptions{}.yield_interval);
    Open(path_);
    QApplication::processEvents();
  }

  double Low() const { return Chart().VisibleRange().first; }
  double High() const { return Chart().VisibleRange().second; }
  double Mag(int n) const { return RecordOf(*expected_, n).Value(38); }

  QString path_;
  std::unique_ptr<BeaconStore> expected_;
};

TEST_F(ChartZoomTest, TheWheelZoomsAroundThePointerAndOutAgainToEveryBeacon) {
  ASSERT_FALSE(Chart().IsZoomed());
  Wheel(AtX(1000), 1);
  EXPECT_TRUE(Chart().IsZoomed());
  // The beacon under the pointer stays there: each side shrinks to 0.8.
  EXPECT_NEAR(Low(), 1000 - 999 * 0.8, kSlack);
  EXPECT_NEAR(High(), 1000 + 4000 * 0.8, kSlack);

  Wheel(AtX(1000), 3);
  EXPECT_NEAR(High() - Low(), 4999 * std::pow(0.8, 4), kSlack);

  Wheel(AtX(1000), -10);
  EXPECT_FALSE(Chart().IsZoomed());
  EXPECT_EQ(Chart().VisibleRange(), (std::pair<double, double>(1, kBeacons)));
}

TEST_F(ChartZoomTest, ARubberBandZoomsToItsWidthAndRevealsEveryBeaconInIt) {
  EXPECT_LT(Chart().Points().size(), kBeacons);
  Drag(AtX(1000), AtX(1100), Qt::LeftButton);
  ASSERT_TRUE(Chart().IsZoomed());
  EXPECT_NEAR(Low(), 1000, kSlack);
  EXPECT_NEAR(High(), 1100, kSlack);

  // Thinned before, every beacon now: one point each, plus one beyond either edge.
  const auto first = static_cast<int>(std::ceil(Low()));
  const auto last = static_cast<int>(std::floor(High()));
  QList<QPointF> expected;
  for (int n = first - 1; n <= last + 1; ++n) expected.append(QPointF(n, Mag(n)));
  EXPECT_EQ(Chart().Points(), expected);
  EXPECT_EQ(Chart().Statistics().count, last - first + 1);
  // The value axis fits what is visible (the whole load spans the channel's full range).
  QValueAxis* y = YAxis(Qt::AlignLeft);
  EXPECT_LE(y->min(), std::min(Mag(first), Mag(last)));
  EXPECT_GE(y->max(), std::max(Mag(first), Mag(last)));
  EXPECT_LT(y->max() - y->min(), (Mag(984) - Mag(986)) / 2);
}

TEST_F(ChartZoomTest, AxisLabelsFollowTheZoom) {
  const auto labels_inside = [&] {
    const QStringList labels = XLabels();
    EXPECT_GE(labels.size(), 2);
    for (const QString& label : labels) {
      EXPECT_GE(label.toDouble(), Low()) << label.toStdString();
      EXPECT_LE(label.toDouble(), High()) << label.toStdString();
    }
    return labels;
  };
  const QStringList whole = labels_inside();
  EXPECT_TRUE(whole.contains(QStringLiteral("1000")));

  Chart().ZoomTo(1203, 1217);
  const QStringList zoomed = labels_inside();
  EXPECT_NE(zoomed, whole);
  EXPECT_TRUE(zoomed.contains(QStringLiteral("1205")) || zoomed.contains(QStringLiteral("1210")));
}

TEST_F(ChartZoomTest, DraggingWithTheMiddleButtonOrWithShiftPans) {
  struct Case {
    const char* name;
    Qt::MouseButton button;
    Qt::KeyboardModifiers modifiers;
  };
  const Case cases[] = {{"middle button", Qt::MiddleButton, Qt::NoModifier},
                        {"shift and left button", Qt::LeftButton, Qt::ShiftModifier}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Chart().ZoomTo(2000, 2500);
    // A tenth of the plot to the right shows what lay a tenth of the range to the left.
    const QPoint from = AtX(2250);
    Drag(from, from + QPoint(static_cast<int>(Chart().PlotRect().width() / 10), 0), c.button, c.modifiers);
    EXPECT_NEAR(Low(), 1950, 2);
    EXPECT_NEAR(High(), 2450, 2);
    EXPECT_EQ(Chart().Points().front().x(), std::ceil(Low()) - 1);
  }
}

// The end a pan stops at is the first or last beacon itself; the other end keeps the width the
// pixels of the drag left it, to far less than a beacon.
TEST_F(ChartZoomTest, PanningStopsAtTheFirstAndLastBeacon) {
  Chart().ZoomTo(100, 300);
  Drag(AtX(200), AtX(200) + QPoint(600, 0), Qt::MiddleButton);
  EXPECT_EQ(Low(), 1);
  EXPECT_NEAR(High(), 201, 1e-6);
  Chart().ZoomTo(4700, 4900);
  Drag(AtX(4800), AtX(4800) - QPoint(600, 0), Qt::MiddleButton);
  EXPECT_NEAR(Low(), kBeacons - 200, 1e-6);
  EXPECT_EQ(High(), kBeacons);
}

TEST_F(ChartZoomTest, DoubleClickEscapeAndTheMenuShowEveryBeaconAgain) {
  struct Case {
    const char* name;
    std::function<void()> reset;
  };
  const Case cases[] = {
      {"double click", [&] { Mouse(QEvent::MouseButtonDblClick, AtX(2000), Qt::LeftButton); }},
      {"Escape", [&] { Key(Qt::Key_Escape); }},
      {"menu", [&] { Menu("ChartResetZoom"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Chart().ZoomTo(1000, 1100);
    ASSERT_TRUE(Chart().IsZoomed());
    c.reset();
    EXPECT_FALSE(Chart().IsZoomed());
    EXPECT_EQ(Chart().VisibleRange(), (std::pair<double, double>(1, kBeacons)));
    EXPECT_EQ(Chart().Statistics().count, kBeacons);
  }
}

TEST_F(ChartZoomTest, ABandOfAFewPixelsIsAClick) {
  Drag(AtX(1000), AtX(1000) + QPoint(2, 0), Qt::LeftButton);
  EXPECT_FALSE(Chart().IsZoomed());
}

}  // namespace
}  // namespace qib2::uitest
