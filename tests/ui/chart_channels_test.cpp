// Which channels the chart shows: any of them from the picker, a second one overlaid on its own
// axis, and the statistics line of what is visible.

#include <gtest/gtest.h>

#include <QDialogButtonBox>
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
      {"gauss", {38, 39, 40, 50, 51, 52}, 38},     // by unit; the selection is still shown
      {"MAG  z", {40, 52}, 40},                     // every word, any case
      {"oscillator", {146}, 146},                   // a channel without a box on the window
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
  EXPECT_EQ(Frame1()->title(), Label1(kHiddenChannel)->text());
  EXPECT_TRUE(Option1(kHiddenChannel)->isChecked());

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
  EXPECT_EQ(HScroll1()->value(), 17);

  Menu("ChartRemoveOverlay");
  EXPECT_EQ(Chart().OverlayChannel(), 0);
  EXPECT_TRUE(Chart().OverlayRuns().isEmpty());
  EXPECT_FALSE(legend->isVisible());
  EXPECT_FALSE(YAxis(Qt::AlignRight)->isVisible());
}

TEST_F(ChartChannelsTest, TheStatisticsLineCountsTheVisibleValues) {
  // Channel 12 of beacon n is 10 n mA, channel 31 is n; channel 56 has no value in beacons 3..6.
  const QString path = WriteCapture(QStringLiteral("gaps.kss"), GapCapture(10, {3, 4, 5, 6}));
  expected_ = Decode(path);
  Open(path);
  QSignalSpy changed(&Chart(), &ui::ChannelChart::StatisticsChanged);
  Option1(12)->click();
  const auto line = [&](int n, double low, double high, double mean, const char* unit) {
    const auto fixed = [&](double v) { return QString::fromStdString(formats_.Fixed2(v)); };
    return QStringLiteral("n %1   min %2   max %3   mean %4 %5")
        .arg(n)
        .arg(fixed(low), fixed(high), fixed(mean), QLatin1String(unit));
  };
  const double t2 = RecordOf(*expected_, 2).Value(kGapChannel);
  const double t7 = RecordOf(*expected_, 7).Value(kGapChannel);
  struct Case {
    const char* name;
    std::function<void()> step;
    QString line;
  };
  const Case cases[] = {
      {"every beacon", [] {}, line(10, 10, 100, 55, "mA")},
      {"zoomed to 2..7", [&] { Chart().ZoomTo(2, 7); }, line(6, 20, 70, 45, "mA")},
      {"a channel with gaps", [&] { Option1(kGapChannel)->click(); },
       line(2, std::min(t2, t7), std::max(t2, t7), (t2 + t7) / 2, "C")},
      {"nothing but gaps", [&] { Chart().ZoomTo(2.5, 6.5); }, QStringLiteral("no values")},
      {"with an overlay",
       [&] {
         Chart().ResetZoom();
         Option1(12)->click();
         Chart().SetOverlay(31);
       },
       QStringLiteral("5V Current(EPS): ") + line(10, 10, 100, 55, "mA") + QStringLiteral("   |   UHF FN CMD: ") +
           line(10, 1, 10, 5.5, "cmds")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.step();
    EXPECT_EQ(Chart().StatisticsLine(), c.line);
    // The line stands above the plot, under the frame's caption.
    EXPECT_EQ(Chart().chart()->title(), c.line);
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_EQ(changed.takeLast().at(0).toString(), c.line);
  }
}

}  // namespace
}  // namespace qib2::uitest
