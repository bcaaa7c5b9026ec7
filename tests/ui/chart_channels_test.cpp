// Which channels the chart shows: any of them from the picker, a second one overlaid on its own
// axis, and the statistics line of what is visible.

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QGraphicsScene>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>

#include "support/chart_fixture.h"
#include "ui/chart/chart_channel_picker.h"
#include "ui/chart/chart_trace.h"

namespace qib2::uitest {
namespace {

// Channel 146 has no value box on the window: its controls sit on the tabs beside it.
constexpr int kHiddenChannel = 146;

class ChartChannelsTest : public ChartFixture {
 protected:
  // The picker answers with `k` and remembers what it was asked.
  void ChooseNext(int k) {
    Chart().SetChannelChooser([this, k](QWidget*, const QString& title, int current) {
      asked_title_ = title;
      asked_current_ = current;
      return k;
    });
  }
  QList<QPointF> ChannelPoints(int k, int count) const {
    QList<QPointF> points;
    for (int n = 1; n <= count; ++n) points.append(QPointF(n, RecordOf(*expected_, n).Value(k)));
    return points;
  }

  QString asked_title_;
  int asked_current_ = -1;
};

TEST(ChartChannelPickerTest, ListsEveryChartableChannelAndNarrowsToTheWordsTyped) {
  ui::ChartChannelPicker picker(QStringLiteral("Chart Channel"), 38, nullptr);
  QListWidget* list = picker.List();
  ASSERT_EQ(list->count(), 145);
  EXPECT_EQ(list->item(0)->text(), QStringLiteral("  4  Error Status"));
  EXPECT_EQ(list->item(34)->text(), QStringLiteral(" 38  PNI Mag X  [Gauss]"));
  EXPECT_EQ(picker.SelectedChannel(), 38);

  const auto shown = [&] {
    QList<int> channels;
    for (int row = 0; row < list->count(); ++row) {
      if (!list->item(row)->isHidden()) channels.append(list->item(row)->data(Qt::UserRole).toInt());
    }
    return channels;
  };
  struct Case {
    const char* typed;
    QList<int> shown;
    int selected;
  };
  const Case cases[] = {
      {"gauss", {38, 39, 40, 50, 51, 52}, 38},  // by unit; the selection is still shown
      {"MAG  z", {40, 52}, 40},                 // every word, any case
      {"oscillator", {146}, 146},               // a channel without a box on the window
      {"no such channel", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    picker.Filter()->setText(QLatin1String(c.typed));
    EXPECT_EQ(shown(), c.shown);
    EXPECT_EQ(picker.SelectedChannel(), c.selected);
    EXPECT_EQ(picker.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isEnabled(), c.selected != 0);
  }

  // Enter in the filter takes the one row left.
  picker.Filter()->setText(QStringLiteral("oscillator"));
  QSignalSpy accepted(&picker, &QDialog::accepted);
  emit picker.Filter()->returnPressed();
  EXPECT_EQ(accepted.count(), 1);
  EXPECT_EQ(picker.result(), QDialog::Accepted);
}

// From the search field, Down and Up walk the rows the filter leaves, the field keeps the typing,
// and Enter takes the row walked to.
TEST(ChartChannelPickerTest, DownFromTheSearchFieldWalksTheMatchesAndEnterTakesOne) {
  ui::ChartChannelPicker picker(QStringLiteral("Chart Channel"), 38, nullptr);
  picker.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
  QTest::keyClicks(picker.Filter(), QStringLiteral("gauss"));
  struct Step {
    Qt::Key key;
    int selected;
  };
  const Step steps[] = {
      {Qt::Key_Down, 39}, {Qt::Key_Down, 40}, {Qt::Key_Down, 50},  // over the hidden 41..49
      {Qt::Key_Up, 40},   {Qt::Key_Down, 50}, {Qt::Key_Down, 51},
  };
  for (const Step& step : steps) {
    QTest::keyClick(picker.Filter(), step.key);
    EXPECT_EQ(picker.SelectedChannel(), step.selected);
  }
  EXPECT_EQ(picker.Filter()->text(), QStringLiteral("gauss"));
  QTest::keyClick(picker.Filter(), Qt::Key_Return);
  EXPECT_EQ(picker.result(), QDialog::Accepted);
  EXPECT_EQ(picker.SelectedChannel(), 51);
}

TEST_F(ChartChannelsTest, APickedChannelIsChartedAsItsRadioButtonWouldChartIt) {
  OpenNumbered(5);
  ChooseNext(kHiddenChannel);
  Menu("ChartPickChannel");
  EXPECT_EQ(asked_current_, 38);
  EXPECT_EQ(Chart().PlottedChannel(), kHiddenChannel);
  EXPECT_EQ(Chart().Points(), ChannelPoints(kHiddenChannel, 5));
  EXPECT_EQ(ChartFrame()->title(), CaptionLabel(kHiddenChannel)->text());
  // Its button lies on a hidden tab page: no button is selected rather than another channel's.
  EXPECT_EQ(CheckedOptions(), std::vector<int>{});

  ChooseNext(0);  // cancelled
  Menu("ChartPickChannel");
  EXPECT_EQ(Chart().PlottedChannel(), kHiddenChannel);
}

TEST_F(ChartChannelsTest, AnOverlayHasItsOwnRightAxisColourAndLegendUntilRemoved) {
  OpenNumbered(40);
  QLegend* legend = Chart().chart()->legend();
  EXPECT_FALSE(legend->isVisible());
  EXPECT_FALSE(YAxis(Qt::AlignRight)->isVisible());

  ChooseNext(12);
  Menu("ChartOverlayChannel");
  EXPECT_EQ(asked_title_, QStringLiteral("Overlay Channel"));
  EXPECT_EQ(Chart().OverlayChannel(), 12);
  EXPECT_EQ(Chart().PlottedChannel(), 38);
  EXPECT_EQ(Chart().OverlayRuns(), QList<QList<QPointF>>{ChannelPoints(12, 40)});

  // Channel 12 (10 mA a beacon, 10..400) on the right; channel 38 keeps the left to itself.
  QValueAxis* right = YAxis(Qt::AlignRight);
  ASSERT_TRUE(right->isVisible());
  EXPECT_LE(right->min(), 10);
  EXPECT_GE(right->max(), 400);
  EXPECT_LT(YAxis(Qt::AlignLeft)->max(), 10);

  ASSERT_TRUE(legend->isVisible());
  QApplication::processEvents();  // the legend lays out its entries before the next paint
  QStringList names;
  QList<QColor> colours;
  for (QLegendMarker* marker : legend->markers()) {
    if (!marker->isVisible()) continue;
    names << marker->label();
    colours << qobject_cast<QLineSeries*>(marker->series())->color();
  }
  EXPECT_EQ(names, (QStringList{"PNI Mag X [Gauss]", "5V Current(EPS) [mA]"}));
  ASSERT_EQ(colours.size(), 2);
  EXPECT_NE(colours[0], colours[1]);

  // Hovering and clicking the overlay's point name and show its beacon.
  const QPoint overlay_point = PointPosition(17, RecordOf(*expected_, 17).Value(12), true);
  EXPECT_EQ(Chart().PointTextAt(overlay_point),
            QStringLiteral("#17: ") + QString::fromStdString(formats_.ChannelText(RecordOf(*expected_, 17), 12)));
  Click(overlay_point);
  EXPECT_EQ(ScrollBar()->value(), 17);

  Menu("ChartRemoveOverlay");
  EXPECT_EQ(Chart().OverlayChannel(), 0);
  EXPECT_TRUE(Chart().OverlayRuns().isEmpty());
  EXPECT_FALSE(legend->isVisible());
  EXPECT_FALSE(YAxis(Qt::AlignRight)->isVisible());
}

// Where the two lines meet, the charted channel's line is the one seen: the same channel overlaid
// on itself on an axis of the same range draws exactly under it.
TEST_F(ChartChannelsTest, TheChartedChannelsLineIsDrawnAboveTheOverlay) {
  OpenNumbered(40);
  Chart().SetOverlay(38);
  QApplication::processEvents();
  ASSERT_EQ(Chart().OverlayRuns(), Chart().Runs());

  const QList<QGraphicsItem*> top_first = Chart().scene()->items(Qt::DescendingOrder);
  const qsizetype main_at = top_first.indexOf(const_cast<ui::ChartTrace*>(&Chart().MainTrace()));
  const qsizetype overlay_at = top_first.indexOf(const_cast<ui::ChartTrace*>(&Chart().OverlayTrace()));
  ASSERT_GE(main_at, 0);
  ASSERT_GE(overlay_at, 0);
  EXPECT_LT(main_at, overlay_at);

  const QImage image = Chart().grab().toImage();
  const QRect plot = Chart().PlotRect().toRect().adjusted(2, 2, -2, -2);
  int main_pixels = 0;
  int overlay_pixels = 0;
  for (int y = plot.top(); y <= plot.bottom(); ++y) {
    for (int x = plot.left(); x <= plot.right(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      if (pixel.blue() - pixel.red() > 60) ++main_pixels;
      if (pixel.red() - pixel.blue() > 60) ++overlay_pixels;
    }
  }
  EXPECT_GT(main_pixels, 100);
  EXPECT_LT(overlay_pixels, main_pixels / 20);
}

// What the line says is the model's (chart_model_test); here, that it shows and is announced.
TEST_F(ChartChannelsTest, TheStatisticsLineStandsAboveThePlotAndIsAnnounced) {
  OpenNumbered(10);
  QSignalSpy changed(&Chart(), &ui::ChannelChart::StatisticsChanged);
  const std::function<void()> steps[] = {
      [&] { Selector(12)->click(); },
      [&] { Chart().ZoomTo(2, 7); },
      [&] { Chart().SetOverlay(31); },
  };
  QString before = Chart().StatisticsLine();
  for (const auto& step : steps) {
    step();
    const QString line = Chart().StatisticsLine();
    EXPECT_EQ(line, Chart().Model().StatisticsLine());
    EXPECT_NE(line, before);
    // The line stands above the plot, under the frame's caption.
    EXPECT_EQ(Chart().chart()->title(), line);
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_EQ(changed.takeLast().at(0).toString(), line);
    before = line;
  }
}

// Alone, the chart only tells what was chosen; whoever shows the channel elsewhere too plots it.
TEST(ChartChannelChoiceTest, AChannelChosenInTheChartIsAnnouncedNotPlotted) {
  BeaconStore store;
  store.StartLoad();
  for (int n = 1; n <= 5; ++n) store.Add(n, NumberedBeacon(n).Positions());
  const TextFormats formats(QLocale::c());
  ui::ChannelChart chart(store, formats, nullptr);
  chart.resize(769, 273);
  chart.Plot(38);
  chart.SetChannelChooser([](QWidget*, const QString&, int) { return 12; });
  QSignalSpy chosen(&chart, &ui::ChannelChart::ChannelChosen);
  for (QAction* action : chart.findChildren<QAction*>()) {
    if (action->objectName() == QStringLiteral("ChartPickChannel")) action->trigger();
  }
  ASSERT_EQ(chosen.count(), 1);
  EXPECT_EQ(chosen.takeFirst().at(0).toInt(), 12);
  EXPECT_EQ(chart.PlottedChannel(), 38);
  chart.Plot(12);
  EXPECT_EQ(chart.Points(), (QList<QPointF>{{1, 10}, {2, 20}, {3, 30}, {4, 40}, {5, 50}}));
}

}  // namespace
}  // namespace qib2::uitest
