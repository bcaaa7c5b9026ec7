// The chart and the value boxes show the same beacon: the marker follows the scroll bar, and a
// click on a point moves the scroll bar there.

#include <gtest/gtest.h>

#include <QImage>

#include "support/chart_fixture.h"

namespace qib2::uitest {
namespace {

class ChartMarkerTest : public ChartFixture {
 protected:
  ChartMarkerTest() {
    const QString path = WriteCapture(QStringLiteral("pass.kss"), NumberedCapture(20));
    expected_ = Decode(path);
    Open(path);
    QApplication::processEvents();
  }

  double Value(int n) const { return RecordOf(*expected_, n).Value(38); }

  // Reddish pixels of the marker's dashed line around the plot's column at `x`; an antialiased
  // line of one pixel may fall half on either neighbour.
  int MarkerPixelsAt(double x) const {
    const QImage shown = Viewport()->grab().toImage();
    const QRectF plot = Chart().PlotRect();
    int red = 0;
    for (int column = AtX(x).x() - 1; column <= AtX(x).x() + 1; ++column) {
      for (int y = static_cast<int>(plot.top()) + 1; y < static_cast<int>(plot.bottom()); ++y) {
        const QColor c = shown.pixelColor(column, y);
        if (c.red() - std::max(c.green(), c.blue()) > 40) ++red;
      }
    }
    return red;
  }

  std::unique_ptr<BeaconStore> expected_;
};

TEST_F(ChartMarkerTest, TheMarkerStandsOnTheBeaconTheBoxesShow) {
  EXPECT_EQ(Chart().MarkedBeacon(), 1);
  ScrollBar()->setValue(7);
  EXPECT_EQ(Chart().MarkedBeacon(), 7);
  EXPECT_TRUE(Chart().MarkerShown());
  EXPECT_GT(MarkerPixelsAt(7), 20);
  EXPECT_EQ(MarkerPixelsAt(12), 0);

  // Out of view while zoomed elsewhere, back when the zoom includes it again.
  Chart().ZoomTo(12, 18);
  EXPECT_FALSE(Chart().MarkerShown());
  Key(Qt::Key_Escape);
  EXPECT_TRUE(Chart().MarkerShown());
}

TEST_F(ChartMarkerTest, StepsToABeaconOutOfTheZoomPanTheChartToIt) {
  Chart().ZoomTo(12, 18);
  for (const int n : {5, 19}) {
    ScrollBar()->setValue(n);
    EXPECT_TRUE(Chart().IsZoomed());
    EXPECT_TRUE(Chart().MarkerShown()) << n;
    EXPECT_EQ(Chart().VisibleRange().second - Chart().VisibleRange().first, 6) << n;
    EXPECT_GT(MarkerPixelsAt(n), 20) << n;
  }
}

TEST_F(ChartMarkerTest, ClickingAPointShowsItsBeaconElsewhereNothing) {
  struct Case {
    const char* name;
    QPoint at;
    int shown;
  };
  const QRectF plot = Chart().PlotRect();
  const Case cases[] = {
      {"on beacon 9", PointPosition(9, Value(9)), 9},
      {"a pixel beside beacon 14", PointPosition(14, Value(14)) + QPoint(2, -2), 14},
      // Beacon 5's column, but far below its point.
      {"far from any point", QPoint(PointPosition(5, Value(5)).x(), static_cast<int>(plot.bottom()) - 2), 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Click(c.at);
    EXPECT_EQ(ScrollBar()->value(), c.shown);
    EXPECT_EQ(ShownTexts(), TextsOf(*expected_, c.shown));
    EXPECT_EQ(Chart().MarkedBeacon(), c.shown);
  }
}

}  // namespace
}  // namespace qib2::uitest
