// The window from the keyboard alone: Tab walks the channels box by box with a visible focus, and
// the chart is worked without a mouse: its cursor, zoom, menu, channels, axis and export.

#include <QAccessible>
#include <QFile>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include "beacon/channel_table.h"
#include "support/chart_fixture.h"
#include "ui/channel_placement.h"
#include "ui/chart/chart_channel_texts.h"

namespace qib2::uitest {
namespace {

class KeyboardTest : public ChartFixture {
 protected:
  void SetUp() override {
    OpenNumbered(40);
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  }
  static void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::activePopupWidget();
    if (!target) target = QApplication::activeModalWidget() ? QApplication::activeModalWidget()->focusWidget() : nullptr;
    if (!target) target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
  }
  // Opens the chart's menu from the keyboard and picks an entry by its access key.
  void MenuEntry(char key) {
    // A dialog just closed hands the keyboard back to the window.
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    Chart().setFocus();
    Press(Qt::Key_Menu);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->objectName(), QStringLiteral("ChartMenu"));
    Press(key);
  }
  // Types `words` into the channel picker once it is up, then Enter.
  static void PickByKeys(const QString& words) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, words] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || modal->objectName() != QStringLiteral("ChartChannelPicker")) return;
      poll->stop();
      poll->deleteLater();
      QTest::keyClicks(modal->focusWidget(), words);
      QTest::keyClick(modal->focusWidget(), Qt::Key_Return);
    });
    poll->start(10);
  }
  QString FocusName() const { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); }
  // Pixels of the highlight colour in a grab of `widget`.
  static int HighlightPixels(QWidget* widget) {
    const QImage image = widget->grab().toImage();
    const QColor highlight = widget->palette().color(QPalette::Highlight);
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) count += image.pixelColor(x, y) == highlight;
    }
    return count;
  }
};

TEST_F(KeyboardTest, TabWalksTheChannelsBoxByBoxThenTheChartAndTheScrollBar) {
  Selector(ui::kStartChannel)->setFocus();
  std::vector<QWidget*> stops;
  for (int i = 0; i < 80 && (stops.empty() || QApplication::focusWidget() != stops.front()); ++i) {
    stops.push_back(QApplication::focusWidget());
    Press(Qt::Key_Tab);
  }
  // The selectors of the rows on screen, each once; then the chart, the scroll bar, and round
  // again past the menu-less controls.
  std::vector<int> channels;
  QWidget* previous_box = nullptr;
  QPoint previous;
  std::vector<QWidget*> boxes_seen;
  for (QWidget* stop : stops) {
    SCOPED_TRACE(stop->objectName().toStdString());
    if (!stop->objectName().startsWith(QStringLiteral("Option1_"))) continue;
    const int k = stop->objectName().mid(8).toInt();
    EXPECT_TRUE(ui::HasVisibleRow(k));
    channels.push_back(k);
    QWidget* box = stop->parentWidget();
    const QPoint at = stop->pos();
    if (box == previous_box) {
      // Within a box: down a column, then the next column to the right.
      EXPECT_TRUE(at.x() > previous.x() || (at.x() == previous.x() && at.y() > previous.y()));
    } else {
      EXPECT_EQ(std::count(boxes_seen.begin(), boxes_seen.end(), box), 0) << "a box is entered twice";
      boxes_seen.push_back(box);
    }
    previous_box = box;
    previous = at;
  }
  std::vector<int> all_rows;
  for (int k = 1; k <= kChannelCount; ++k) {
    if (ui::HasVisibleRow(k)) all_rows.push_back(k);
  }
  std::vector<int> sorted = channels;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, all_rows);
  ASSERT_EQ(boxes_seen.size(), 4U);
  const QStringList box_order = {QStringLiteral("Frame2"), QStringLiteral("Frame3"), QStringLiteral("Frame4"),
                                 QStringLiteral("Frame5")};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(boxes_seen[static_cast<std::size_t>(i)]->objectName(), box_order[i]);
  // No value box is a stop of its own: it is read with its selector.
  for (QWidget* stop : stops) EXPECT_FALSE(stop->objectName().startsWith(QStringLiteral("Text1_")));
  const auto at = [&](const QString& name) {
    return std::find_if(stops.begin(), stops.end(), [&](QWidget* w) { return w->objectName() == name; }) - stops.begin();
  };
  const auto last_selector = at(QStringLiteral("Option1_%1").arg(channels.back()));
  EXPECT_EQ(at(QStringLiteral("MSChart1")), last_selector + 1);
  EXPECT_EQ(at(QStringLiteral("HScroll1")), last_selector + 2);
}

TEST_F(KeyboardTest, EveryStopShowsItHasTheFocus) {
  for (QWidget* stop : std::initializer_list<QWidget*>{Selector(38), Selector(67), &Chart()}) {
    SCOPED_TRACE(stop->objectName().toStdString());
    ScrollBar()->setFocus();
    const int unfocused = HighlightPixels(stop);
    stop->setFocus();
    ASSERT_TRUE(stop->hasFocus());
    EXPECT_GT(HighlightPixels(stop), unfocused + 20);
  }
}

TEST_F(KeyboardTest, TheChartsCursorWalksItsPointsAndSaysWhereItStands) {
  ScrollBar()->setValue(5);
  Chart().setFocus();
  const auto said = [&](std::int64_t n) {
    const BeaconRecord record = RecordOf(*expected_, n);
    return QStringLiteral("Beacon #%1, %2: PNI Mag X %3 Gauss")
        .arg(n)
        .arg(QString::fromStdString(formats_.DateTimeText(record.FcpuTime)),
             QString::fromStdString(formats_.ChannelText(record, 38)));
  };
  struct Case {
    int key;
    std::int64_t cursor;
  };
  // The first move starts at the beacon shown; a page is a tenth of the 40 beacons in view.
  const Case cases[] = {{Qt::Key_Right, 5}, {Qt::Key_Right, 6},  {Qt::Key_Left, 5}, {Qt::Key_PageDown, 9}, {Qt::Key_PageUp, 5},
                        {Qt::Key_End, 40},  {Qt::Key_Right, 40}, {Qt::Key_Home, 1}, {Qt::Key_Left, 1},     {Qt::Key_PageUp, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Press(c.key);
    EXPECT_EQ(Chart().CursorBeacon(), c.cursor);
    EXPECT_EQ(StatusLine()->text(), said(c.cursor));
    EXPECT_TRUE(Chart().Description().endsWith(QStringLiteral("Cursor: ") + said(c.cursor)))
        << Chart().Description().toStdString();
    // The keys are the chart's while it has the focus: the beacon shown stays.
    EXPECT_EQ(ScrollBar()->value(), 5);
  }
  Press(Qt::Key_End);
  Press(Qt::Key_Return);
  EXPECT_EQ(ScrollBar()->value(), 40);
  EXPECT_EQ(BeaconReadout()->text(), QStringLiteral("#40 / 40"));
}

TEST_F(KeyboardTest, PlusAndMinusZoomAroundTheCursorAndItStaysInView) {
  Chart().setFocus();
  Press(Qt::Key_Home);
  for (int i = 0; i < 29; ++i) Press(Qt::Key_Right);
  ASSERT_EQ(Chart().CursorBeacon(), 30);
  Press(Qt::Key_Plus);
  ASSERT_TRUE(Chart().IsZoomed());
  auto [low, high] = Chart().VisibleRange();
  EXPECT_LT(low, 30);
  EXPECT_GT(high, 30);
  EXPECT_LT(high - low, 39 * 0.6);
  // Walking off the range's edge pans it along.
  Press(Qt::Key_End);
  std::tie(low, high) = Chart().VisibleRange();
  EXPECT_GE(40, low);
  EXPECT_LE(40, high);
  Press(Qt::Key_Minus);
  Press(Qt::Key_Minus);
  EXPECT_FALSE(Chart().IsZoomed());
}

TEST_F(KeyboardTest, TheChartsDescriptionSaysWhatItShows) {
  const QString described = Chart().Description();
  double low = 1e300, high = -1e300;
  for (int n = 1; n <= 40; ++n) {
    low = std::min(low, RecordOf(*expected_, n).Value(38));
    high = std::max(high, RecordOf(*expected_, n).Value(38));
  }
  const auto text = [&](double v) { return QString::fromStdString(formats_.Fixed2(v)); };
  EXPECT_EQ(described, QStringLiteral("PNI Mag X [Gauss]: 40 beacons, beacons 1 to 40; min %1, max %2, last %3")
                           .arg(text(low), text(high), text(RecordOf(*expected_, 40).Value(38))));
  QAccessibleInterface* chart = QAccessible::queryAccessibleInterface(&Chart());
  ASSERT_NE(chart, nullptr);
  EXPECT_EQ(chart->role(), QAccessible::Chart);
  EXPECT_EQ(chart->text(QAccessible::Description), described);
  EXPECT_TRUE(chart->state().focusable);
}

TEST_F(KeyboardTest, AChannelWithoutARowIsChartedOverlaidAxisSwitchedAndExportedByKeys) {
  int hidden = 0;
  for (int k = kFirstValueChannel; k <= kChannelCount && !hidden; ++k) {
    if (!ui::HasVisibleRow(k)) hidden = k;
  }
  ASSERT_NE(hidden, 0);
  PickByKeys(ui::ChannelCaption(hidden));
  MenuEntry('C');
  EXPECT_EQ(Chart().PlottedChannel(), hidden);
  EXPECT_EQ(ChartFrame()->title().trimmed(), ui::ChannelCaption(hidden));

  PickByKeys(QStringLiteral("PNI Mag Y"));
  MenuEntry('O');
  EXPECT_EQ(Chart().OverlayChannel(), 39);

  MenuEntry('D');
  EXPECT_EQ(Chart().XAxis(), ui::ChartXAxis::kFcpuTime);
  EXPECT_TRUE(Chart().Description().contains(QStringLiteral(" UTC"))) << Chart().Description().toStdString();

  const QString csv = Path(QStringLiteral("shown.csv"));
  Chart().SetSaveChooser([&](QWidget*, const QString&, const QStringList&, const QString&) { return csv; });
  MenuEntry('V');
  EXPECT_EQ(StatusLine()->text(), csv + QStringLiteral(" written"));
  QFile written(csv);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll().count('\n'), 41);

  // Shift+F10 opens the same menu, and Escape closes it.
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  Chart().setFocus();
  Press(Qt::Key_F10, Qt::ShiftModifier);
  ASSERT_NE(QApplication::activePopupWidget(), nullptr);
  EXPECT_EQ(QApplication::activePopupWidget()->objectName(), QStringLiteral("ChartMenu"));
  Press(Qt::Key_Escape);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

}  // namespace
}  // namespace qib2::uitest
