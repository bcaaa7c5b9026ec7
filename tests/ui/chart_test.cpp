/*
 * Drives the main window's channel chart through its selector buttons, tooltips and context menu,
 * then reads back what it shows. Most tests write a capture to disk, open it in the window and
 * look at the chart; several also decode the same file separately to get the expected values. The
 * fixture's helpers turn widget state into highlights, plotted values and viewport pixels. Pixel
 * positions depend on the laid-out chart, so tests that use them process pending events after
 * opening. One test builds a chart without the window, to swap its store directly.
 */
#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QImage>
#include <QMenu>
#include <QToolTip>
#include <QtCharts/QChart>

#include "support/main_window_fixture.h"
#include "ui/chart/channel_chart.h"
#include "ui/chart/chart_trace.h"
#include "ui/window_style.h"

namespace qib2::uitest {
namespace {

class ChartTest : public MainWindowTest {
 protected:
  // The one highlighted value box among 0..149, or -1.
  int Highlighted() const {
    // -1 also stands for "none seen yet": a second yellow box fails the check inside the loop, yet
    // the test goes on and the later index is returned.
    int found = -1;
    for (int i = 0; i <= 149; ++i) {
      const QColor base = ValueBox(i)->palette().color(QPalette::Base);
      if (base == ui::kHighlightYellow) {
        EXPECT_EQ(found, -1) << "boxes " << found << " and " << i << " both highlighted";
        found = i;
      } else {
        // A box must be either yellow or white, so one left in a third colour fails here even when
        // the returned index is right.
        EXPECT_EQ(base, ui::kValueBoxWhite) << i;
      }
    }
    return found;
  }

  // Values of the drawn points in order, without their record numbers. A short capture gives one
  // per record; a long one is thinned, so an index here is not a record number.
  QList<double> ChartValues() const {
    QList<double> values;
    for (const QPointF& p : window_->Chart().Points()) values.append(p.y());
    return values;
  }

  // Where record n's point of the plotted channel stands in the chart view's viewport.
  QPoint PointPosition(std::int64_t n, double value) const {
    // Goes from axis values to chart coordinates, then to the scene, then to viewport pixels. The
    // result holds only for the current size and zoom, so ask again after either changes.
    const ui::ChannelChart& view = window_->Chart();
    const QPointF in_chart = view.chart()->mapToPosition(QPointF(static_cast<double>(n), value));
    return view.mapFromScene(view.chart()->mapToScene(in_chart));
  }
};

TEST_F(ChartTest, OneButtonAcrossTheBoxesIsSelectedAndItIsTheChartedChannels) {
  const QString path = WriteCapture(QStringLiteral("pass.kss"), NumberedCapture(3));
  const auto expected = Decode(path);
  Open(path);
  EXPECT_EQ(CheckedOptions(), (std::vector<int>{38}));

  Selector(12)->click();  // the "EPS" box
  EXPECT_EQ(CheckedOptions(), (std::vector<int>{12}));
  // The comparison is exact: the four trailing spaces belong to the caption.
  EXPECT_EQ(ChartFrame()->title(), QStringLiteral("5V Current(EPS)    "));
  EXPECT_EQ(Highlighted(), 12);
  EXPECT_EQ(ChartValues(), (QList<double>{RecordOf(*expected, 1).Value(12), RecordOf(*expected, 2).Value(12),
                                          RecordOf(*expected, 3).Value(12)}));

  // Channels 12 and 39 sit in different boxes. Buttons under one parent can exclude each other by
  // Qt's own means, so crossing between boxes is what shows that the exclusion spans them all.
  Selector(39)->click();  // back in the "ADB" box, beside channel 38
  EXPECT_EQ(CheckedOptions(), (std::vector<int>{39}));
  EXPECT_EQ(ChartFrame()->title(), CaptionLabel(39)->text());
  EXPECT_EQ(Highlighted(), 39);
  EXPECT_EQ(window_->Chart().PlottedChannel(), 39);

  Selector(39)->click();  // a second click on the selected button leaves it selected
  EXPECT_EQ(CheckedOptions(), (std::vector<int>{39}));

  // A new load keeps the channels charted, the overlay too; only the first load charts 38.
  Find<ui::ChannelChart>(QStringLiteral("MSChart1"))->SetOverlay(40);
  // Five records instead of three, so a plotted count of 5 can't be left over from the first file.
  Open(WriteCapture(QStringLiteral("other.kss"), NumberedCapture(5)));
  EXPECT_EQ(CheckedOptions(), (std::vector<int>{39}));
  EXPECT_EQ(ChartFrame()->title(), CaptionLabel(39)->text());
  EXPECT_EQ(Highlighted(), 39);
  EXPECT_EQ(window_->Chart().PlottedChannel(), 39);
  EXPECT_EQ(window_->Chart().OverlayChannel(), 40);
  EXPECT_EQ(window_->Chart().PlottedCount(), 5);
}

TEST_F(ChartTest, AClickBeforeAnyLoadSetsCaptionAndHighlightOverAnEmptyChart) {
  Selector(31)->click();
  EXPECT_EQ(ChartFrame()->title(), CaptionLabel(31)->text());
  EXPECT_EQ(Highlighted(), 31);
  EXPECT_TRUE(window_->Chart().Points().isEmpty());
}

TEST_F(ChartTest, ClockChannelsAndTheSpareIndicesLeaveTheChartAsItWas) {
  Open(WriteCapture(QStringLiteral("pass.kss"), NumberedCapture(3)));
  // A copy by value, so later clicks can't change what they are compared with.
  const auto before = window_->Chart().Points();
  struct Case {
    int index;
    int highlighted;
  };
  // The cases run in one window, each starting from the last one's highlight. Index 149 expects
  // -1, so its click must change the caption and also clear the highlight that index 0 left.
  const Case cases[] = {{3, 3}, {1, 1}, {0, 0}, {149, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    Selector(c.index)->click();
    EXPECT_EQ(ChartFrame()->title(), CaptionLabel(c.index)->text());
    EXPECT_EQ(Highlighted(), c.highlighted);
    EXPECT_EQ(window_->Chart().Points(), before);
    EXPECT_EQ(window_->Chart().PlottedChannel(), 38);
  }
}

TEST_F(ChartTest, HoveringAPointNamesItsRecordAndValue) {
  const QString path = WriteCapture(QStringLiteral("pass.kss"), NumberedCapture(3));
  const auto expected = Decode(path);
  Open(path);
  // Lets pending layout work finish first; a position computed before the chart has its final size
  // would miss the point.
  QApplication::processEvents();

  const double value = RecordOf(*expected, 2).Value(38);
  const QString point_text = QStringLiteral("#2: ") + QString::fromStdString(formats_.ChannelText(RecordOf(*expected, 2), 38));
  EXPECT_EQ(window_->Chart().PointTextAt(PointPosition(2, value)), point_text);
  EXPECT_EQ(window_->Chart().PointTextAt(QPoint(2, 2)), QString());

  // What the tooltip shows: the point under the mouse, elsewhere the chart's own tooltip.
  QWidget* viewport = window_->Chart().viewport();
  const struct {
    QPoint at;
    QString shown;
  } hovers[] = {{PointPosition(2, value), point_text}, {QPoint(2, 2), window_->Chart().toolTip()}};
  for (const auto& hover : hovers) {
    // sendEvent delivers synchronously, so the tooltip text can be read on the next line.
    QHelpEvent help(QEvent::ToolTip, hover.at, viewport->mapToGlobal(hover.at));
    QApplication::sendEvent(viewport, &help);
    EXPECT_EQ(QToolTip::text(), hover.shown);
    QToolTip::hideText();
  }
}

TEST_F(ChartTest, ALongLoadIsDrawnThinnedButHoverStillFindsTheExactBeacon) {
  constexpr int kBeacons = 5000;
  const QString path = WriteCapture(QStringLiteral("long.kss"), NumberedCapture(kBeacons));
  const auto expected = Decode(path);
  window_->SetYieldInterval(LoadOptions{}.yield_interval);
  Open(path);
  QApplication::processEvents();

  const auto points = window_->Chart().Points();
  // The plotted count covers all 5000 beacons, while the drawn points are fewer. The last beacon
  // must survive thinning, or the line would stop short.
  EXPECT_EQ(window_->Chart().PlottedCount(), kBeacons);
  EXPECT_LT(points.size(), kBeacons);
  EXPECT_EQ(points.back().x(), kBeacons);
  // The highest and lowest values of the channel are among the drawn points.
  double high = -1e300, low = 1e300;
  for (int n = 1; n <= kBeacons; ++n) {
    high = std::max(high, RecordOf(*expected, n).Value(38));
    low = std::min(low, RecordOf(*expected, n).Value(38));
  }
  // contains() compares exactly, so thinning has to keep real extreme values; averaged points
  // would fail.
  const auto values = ChartValues();
  EXPECT_TRUE(values.contains(high));
  EXPECT_TRUE(values.contains(low));

  const QPointF drawn = points[points.size() / 2];
  const auto n = static_cast<std::int64_t>(drawn.x());
  const QString text = window_->Chart().PointTextAt(PointPosition(n, drawn.y()));
  ASSERT_TRUE(text.startsWith(QLatin1Char('#')));
  // Neighbouring beacons share the pixel; whichever is named, its text is its own record's. How
  // many share one depends on the plot's width, which the axis labels' font decides.
  const std::int64_t named = text.mid(1, text.indexOf(QLatin1Char(':')) - 1).toLongLong();
  // Bounds how far the named beacon may be from the drawn one. A plot 500 pixels wide gives 5000 /
  // 500 + 2 = 12 beacons, the 2 leaving room for rounding. The assertion also guards the division.
  const auto plot_columns = static_cast<std::int64_t>(window_->Chart().PlotRect().width());
  ASSERT_GT(plot_columns, 0);
  EXPECT_LE(std::abs(named - n), kBeacons / plot_columns + 2);
  EXPECT_EQ(text,
            QStringLiteral("#%1: ").arg(named) + QString::fromStdString(formats_.ChannelText(RecordOf(*expected, named), 38)));
}

// Many beacons to a pixel column draw as a light band of each column's values with the line of
// their means through it; zoomed in to a beacon a column or fewer, the line alone.
TEST_F(ChartTest, ManyBeaconsAPixelDrawALightBandZoomedInTheLineAlone) {
  // Channel 38 jumps between two values from one beacon to the next: noise across the whole plot.
  std::vector<test::BeaconBytes> beacons;
  // Odd beacons get 3000 and even ones -3000, so a column holding several beacons spans both
  // extremes and its band fills nearly the full swing.
  for (int n = 1; n <= 5000; ++n) beacons.push_back(test::NumberedBeacon(n).I16(117, n % 2 ? 3000 : -3000));
  Open(WriteCapture(QStringLiteral("noisy.kss"), test::Capture(beacons)));
  QApplication::processEvents();
  ui::ChannelChart& chart = *Find<ui::ChannelChart>(QStringLiteral("MSChart1"));
  const ui::ChartTrace& trace = chart.MainTrace();
  // The band's light blue: the line's hue, mostly white on the page.
  const auto band_pixels = [&] {
    const QImage image = chart.grab().toImage();
    // Two pixels in from each side keep the plot's border out of the count.
    const QRect plot = chart.PlotRect().toRect().adjusted(2, 2, -2, -2);
    int count = 0;
    for (int y = plot.top(); y <= plot.bottom(); ++y) {
      for (int x = plot.left(); x <= plot.right(); ++x) {
        const QColor pixel = image.pixelColor(x, y);
        // The line's colour 32, 96, 176 at about 27% opacity over white gives red 255 - 0.27 *
        // 223, roughly 195, within the tolerance of 194.
        if (std::abs(pixel.red() - 194) < 10 && std::abs(pixel.green() - 211) < 10 && std::abs(pixel.blue() - 233) < 10) ++count;
      }
    }
    return count;
  };

  ASSERT_TRUE(trace.DrawsBand());
  EXPECT_LT(trace.BandColour().alpha(), 128);
  // rgb() leaves the alpha out, so this compares the hue alone; the line above checks the
  // transparency.
  EXPECT_EQ(trace.BandColour().rgb(), QColor(32, 96, 176).rgb());
  const int banded = band_pixels();
  EXPECT_GT(banded, static_cast<int>(chart.PlotRect().width() * chart.PlotRect().height() / 2));

  // An eighth as many beacons as pixels: a 640-pixel plot shows 1000 to 1080, eight columns to a
  // beacon, well below the density that draws a band.
  chart.ZoomTo(1000, 1000 + chart.PlotRect().width() / 8);
  EXPECT_FALSE(trace.DrawsBand());
  EXPECT_LT(band_pixels(), banded / 10);
}

TEST_F(ChartTest, ANewStoreLeavesNothingOfTheOldOneUntilItIsPlotted) {
  const auto first = Decode(WriteCapture(QStringLiteral("first.kss"), NumberedCapture(8)));
  auto second = Decode(WriteCapture(QStringLiteral("second.kss"), NumberedCapture(3)));
  ui::ChannelChart chart(*first, formats_, nullptr);
  chart.resize(769, 273);
  chart.Plot(38);
  chart.ZoomTo(2, 7);
  // Marker 4 and the zoom's end at 7 lie past the second store's three records, so neither could
  // sensibly carry over.
  chart.SetMarker(4);

  chart.SetStore(*second);
  EXPECT_TRUE(chart.Points().isEmpty());
  EXPECT_EQ(chart.PlottedCount(), 0);
  EXPECT_FALSE(chart.IsZoomed());
  EXPECT_FALSE(chart.MarkerShown());
  chart.Plot(12);
  EXPECT_EQ(chart.Points(), (QList<QPointF>{{1, 10}, {2, 20}, {3, 30}}));
}

TEST_F(ChartTest, TheContextMenuOffersWhatTheChartCanDoNow) {
  Open(WriteCapture(QStringLiteral("pass.kss"), NumberedCapture(30)));
  auto* chart = Find<ui::ChannelChart>(QStringLiteral("MSChart1"));
  auto* menu = Find<QMenu>(QStringLiteral("ChartMenu"));
  // The visibility check works only because the menu opens without blocking; a menu run modally
  // would be closed again by the time sendEvent returns.
  const auto open_menu = [&] {
    const QPoint at = chart->PlotRect().center().toPoint();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, chart->viewport()->mapToGlobal(at));
    QApplication::sendEvent(chart->viewport(), &event);
    EXPECT_TRUE(menu->isVisible());
  };
  const auto enabled = [&](const char* entry) { return Action(entry)->isEnabled(); };

  open_menu();
  EXPECT_FALSE(enabled("ChartRemoveOverlay"));
  EXPECT_FALSE(enabled("ChartResetZoom"));
  EXPECT_TRUE(enabled("ChartExportCsv"));
  // Hidden before the chart changes, so the next visibility check proves a new opening.
  menu->hide();

  chart->ZoomTo(5, 15);
  chart->SetOverlay(12);
  open_menu();
  EXPECT_TRUE(enabled("ChartRemoveOverlay"));
  EXPECT_TRUE(enabled("ChartResetZoom"));
  menu->hide();
}

}  // namespace
}  // namespace qib2::uitest
