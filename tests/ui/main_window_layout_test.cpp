#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QtCharts/QChartView>

#include "support/main_window_fixture.h"
#include "ui/chart/channel_chart.h"
#include "ui/channel_placement.h"
#include "ui/window_style.h"

namespace qib2::uitest {
namespace {

using LayoutTest = MainWindowTest;

TEST_F(LayoutTest, WindowHasItsCaptionAndOpensWithItsClientAreaBelowTheMenuBar) {
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("QIB-2 Telemetry Decoder (QZ0QZ)"));
  QWidget* client = window_->centralWidget();
  EXPECT_EQ(client->size(), QSize(802, 791));
  EXPECT_EQ(client->y(), window_->menuBar()->height());
}

TEST_F(LayoutTest, MenusHoldTheirEntriesWithShortcutsAndAccessKeys) {
  struct Entry {
    const char* action;
    const char* text;
    const char* menu;  // nullptr: the bar entry acts on click
    const char* shortcut;
  };
  const Entry entries[] = {
      {"MenuFileOpen", "&Open", "&File", "Ctrl+O"},
      {"MenuFileExit", "E&xit", "&File", "Ctrl+Q"},
      {"WriteTLMFile", "&Write TLM File", "&TLM File", "Ctrl+T"},
      {"MnuLayout", "&Board Layout", nullptr, ""},
      {"MnuInfo", "&Info", nullptr, ""},
  };
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.action);
    QAction* action = Action(e.action);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), QLatin1String(e.text));
    EXPECT_EQ(action->shortcut().toString(), QLatin1String(e.shortcut));
    EXPECT_EQ(action->menu(), nullptr);
    if (e.menu) {
      auto* menu = qobject_cast<QMenu*>(action->parent());
      ASSERT_NE(menu, nullptr);
      EXPECT_EQ(menu->title(), QLatin1String(e.menu));
    } else {
      EXPECT_TRUE(window_->menuBar()->actions().contains(action));
    }
  }
}

TEST_F(LayoutTest, ControlsOutsideTheGridStandAtTheirPositions) {
  struct Placed {
    const char* name;
    QRect rect;
  };
  const Placed controls[] = {
      {"Frame2", {8, 16, 785, 145}},    {"Frame3", {8, 168, 249, 281}}, {"Frame4", {264, 168, 265, 281}},
      {"Frame5", {536, 168, 257, 281}}, {"Frame1", {8, 456, 785, 297}}, {"MSChart1", {8, 16, 769, 273}},
      {"Text4", {8, 760, 617, 19}},     {"Text2", {632, 760, 65, 19}},  {"HScroll1", {704, 760, 89, 25}},
      {"SSTab1", {904, 280, 769, 441}},
  };
  for (const Placed& c : controls) {
    SCOPED_TRACE(c.name);
    QWidget* widget = Find<QWidget>(QLatin1String(c.name));
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->geometry(), c.rect);
  }
  EXPECT_EQ(Find<QTabWidget>(QStringLiteral("SSTab1"))->count(), 6);
  // The chart's tooltip tells a newcomer what it does and how to reach its menu without a mouse.
  const QString tip = Find<QChartView>(QStringLiteral("MSChart1"))->toolTip();
  EXPECT_TRUE(tip.contains(QStringLiteral("Menu key")) && tip.contains(QStringLiteral("Shift+F10"))) << tip.toStdString();
}

TEST_F(LayoutTest, OnlyTheChannelsWithARowAndTheDateTimeBoxCanBeSeen) {
  const QRect client(QPoint(0, 0), window_->centralWidget()->size());
  const auto seen = [&](QWidget* w) {
    if (!w->isVisibleTo(window_.get())) return false;
    const QRect rect(w->mapTo(window_->centralWidget(), QPoint(0, 0)), w->size());
    return client.contains(rect);
  };
  for (int i = 0; i <= 149; ++i) {
    SCOPED_TRACE(i);
    QWidget* controls[] = {Selector(i), CaptionLabel(i), ValueBox(i), UnitLabel(i)};
    for (QWidget* w : controls) ASSERT_NE(w, nullptr);
    const bool row = ui::HasVisibleRow(i);
    EXPECT_EQ(seen(controls[0]), row);
    EXPECT_EQ(seen(controls[1]), row);
    EXPECT_EQ(seen(controls[2]), row || i == 1);
    // A unit label without a unit shows nothing, and is hidden so a screen reader does not find it.
    EXPECT_EQ(seen(controls[3]), row && !controls[3]->property("text").toString().isEmpty());
  }
}

TEST_F(LayoutTest, CaptionsAndUnitsComeFromTheChannelTableAndSparesStayEmpty) {
  for (int k = 1; k <= kChannelCount; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(CaptionLabel(k)->text().toStdString(), LabelCaption(k));
    EXPECT_EQ(UnitLabel(k)->text().toStdString(), std::string(ChannelAt(k).unit));
  }
  EXPECT_EQ(CaptionLabel(49)->text(), QStringLiteral("Accel Z"));
  EXPECT_EQ(CaptionLabel(22)->text(), QStringLiteral("Solar Connector Cur"));
  EXPECT_EQ(CaptionLabel(38)->text(), QStringLiteral("PNI Mag X          "));
  for (const int spare : {0, 149}) {
    EXPECT_TRUE(CaptionLabel(spare)->text().isEmpty());
    EXPECT_TRUE(UnitLabel(spare)->text().isEmpty());
    EXPECT_TRUE(ValueBox(spare)->text().isEmpty());
  }
}

TEST_F(LayoutTest, AtStartNothingIsShownAndTheScrollBarWaitsDisabledAtOne) {
  // Only the status line says how to begin.
  EXPECT_EQ(StatusLine()->text(), ui::kFirstSteps);
  EXPECT_TRUE(BeaconReadout()->text().isEmpty());
  EXPECT_TRUE(ChartFrame()->title().isEmpty());
  QScrollBar* bar = ScrollBar();
  EXPECT_FALSE(bar->isEnabled());
  EXPECT_EQ(bar->minimum(), 1);
  EXPECT_EQ(bar->value(), 1);
  EXPECT_EQ(bar->singleStep(), 1);
  EXPECT_EQ(bar->pageStep(), 1);
  EXPECT_TRUE(bar->hasTracking());
  for (int i = 0; i <= 149; ++i) {
    EXPECT_TRUE(ValueBox(i)->text().isEmpty()) << i;
    EXPECT_TRUE(ValueBox(i)->isReadOnly()) << i;
    EXPECT_FALSE(Selector(i)->isChecked()) << i;
    EXPECT_EQ(ValueBox(i)->palette().color(QPalette::Base), ui::kValueBoxWhite) << i;
  }
  EXPECT_TRUE(window_->Chart().Points().isEmpty());
  EXPECT_TRUE(StatusLine()->isReadOnly());
  EXPECT_EQ(StatusLine()->palette().color(QPalette::Text), ui::kStatusGrey);
  EXPECT_EQ(BeaconReadout()->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
}

TEST_F(LayoutTest, BoxCaptionsAreBoldButTheControlsInsideAreNot) {
  EXPECT_TRUE(Find<QGroupBox>(QStringLiteral("Frame2"))->font().bold());
  EXPECT_TRUE(ChartFrame()->font().bold());
  EXPECT_GT(ChartFrame()->font().pointSizeF(), Find<QGroupBox>(QStringLiteral("Frame2"))->font().pointSizeF());
  EXPECT_FALSE(CaptionLabel(38)->font().bold());
  EXPECT_FALSE(ValueBox(38)->font().bold());
  EXPECT_TRUE(ValueBox(1)->font().bold());
  EXPECT_DOUBLE_EQ(ValueBox(1)->font().pointSizeF(), 12);
}

}  // namespace
}  // namespace qib2::uitest
