// The main window on screens of every size: it opens at its design size where that fits, else
// at a size that fits with the chart giving up height and a scroll bar below the chart's
// smallest; maximised, the chart takes the width; the size is kept between runs. The test
// program's offscreen screens (ui_test_main.cpp) are a 1600x1200 desktop, a 1366x768 laptop, a
// full HD, a 4K and a 1024x600 netbook screen.

#include <QApplication>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTabWidget>
#include <QTest>

#include "support/main_window_fixture.h"
#include "ui/channel_placement.h"

namespace qib2::uitest {
namespace {

class WindowFitTest : public MainWindowTest {
 protected:
  static QScreen* Screen(const char* name) {
    for (QScreen* screen : QGuiApplication::screens()) {
      if (screen->name() == QLatin1String(name)) return screen;
    }
    ADD_FAILURE() << "no screen " << name;
    return QGuiApplication::primaryScreen();
  }
  std::unique_ptr<ui::MainWindow> NewWindow() const {
    return std::make_unique<ui::MainWindow>(
        std::make_unique<QSettings>(Path(QStringLiteral("settings.ini")), QSettings::IniFormat));
  }
  // The window shown on `screen` with a capture open, as a user opening it there would see it.
  void ShowOn(ui::MainWindow& window, const char* screen) {
    window.hide();
    window.FitToScreen(Screen(screen));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();
  }
  QScrollArea* ClientScroll() const { return Find<QScrollArea>(QStringLiteral("ClientScroll")); }
  static QRect OnScreen(const QWidget* w) { return {w->mapToGlobal(QPoint(0, 0)), w->size()}; }
  // Seen whole: no part scrolled away or clipped by what holds it.
  static bool SeenWhole(const QWidget* w) { return w->visibleRegion() == QRegion(w->rect()); }
  // Every control meant to be out of sight: the channels without a row, and the tabs that carry them.
  std::vector<QWidget*> HiddenOnPurpose() const {
    std::vector<QWidget*> hidden{Find<QTabWidget>(QStringLiteral("SSTab1"))};
    for (int i = 0; i <= 149; ++i) {
      if (!ui::HasVisibleRow(i) && i != 1) hidden.push_back(ValueBox(i));
      if (!ui::HasVisibleRow(i)) hidden.push_back(Selector(i));
    }
    return hidden;
  }
};

TEST_F(WindowFitTest, OpensAtItsDesignSizeWhereItFitsAndCanBeResizedAndMaximised) {
  EXPECT_EQ(window_->size(), QSize(802, 791 + window_->menuBar()->height()));
  EXPECT_EQ(ChartFrame()->geometry(), QRect(8, 456, 785, 297));
  EXPECT_LT(window_->minimumSize().height(), window_->height());
  EXPECT_GT(window_->maximumSize().width(), window_->width());
  EXPECT_TRUE(window_->windowFlags() & Qt::WindowMaximizeButtonHint);
  const QRect area = window_->screen()->availableGeometry();
  EXPECT_TRUE(area.contains(window_->frameGeometry()));
}

// Whatever the client area's size, the grid stays where it was drawn, the chart takes the rest,
// and the status row stays at the bottom right; below the chart's smallest the area scrolls.
TEST_F(WindowFitTest, TheChartTakesWhatTheClientAreaHasBeyondTheGrid) {
  struct Case {
    QSize client;
    QSize chart_frame;
    bool scrolls;
  };
  const Case cases[] = {
      {{802, 791}, {785, 297}, false},
      {{1200, 900}, {1183, 406}, false},
      {{900, 700}, {883, 206}, false},
      {{900, 500}, {883, 160}, true},  // the chart at its smallest; the rest scrolls
  };
  QWidget* client = Find<QWidget>(QStringLiteral("ClientArea"));
  const QPoint box_at = ValueBox(38)->mapTo(client, QPoint(0, 0));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.client.height());
    window_->resize(c.client + QSize(0, window_->menuBar()->height()));
    QApplication::processEvents();
    // A scroll bar takes its width from the chart.
    const QSize chart_frame = c.chart_frame - QSize(c.scrolls ? ClientScroll()->verticalScrollBar()->width() : 0, 0);
    EXPECT_EQ(ChartFrame()->size(), chart_frame);
    EXPECT_EQ(Find<QWidget>(QStringLiteral("MSChart1"))->size(), chart_frame - QSize(16, 24));
    EXPECT_EQ(Find<QWidget>(QStringLiteral("Frame2"))->geometry(), QRect(8, 16, 785, 145));
    EXPECT_EQ(ValueBox(38)->mapTo(client, QPoint(0, 0)), box_at);
    EXPECT_EQ(ClientScroll()->verticalScrollBar()->isVisible(), c.scrolls);
    EXPECT_FALSE(ClientScroll()->horizontalScrollBar()->isVisible());
    // The status row under the chart, the scroll bar at the right edge, the read-out left of it.
    EXPECT_EQ(ScrollBar()->geometry().right(), ChartFrame()->geometry().right());
    EXPECT_EQ(ScrollBar()->y(), ChartFrame()->geometry().bottom() + 8);
    EXPECT_EQ(BeaconReadout()->geometry().right() + 8, ScrollBar()->x());
    EXPECT_EQ(StatusLine()->geometry().right() + 8, BeaconReadout()->x());
    EXPECT_EQ(StatusLine()->y(), ScrollBar()->y());
  }
}

TEST_F(WindowFitTest, OnALaptopScreenTitleBarAndStatusRowStayOnTheScreen) {
  ShowOn(*window_, "laptop");
  Open(WriteCapture(QStringLiteral("pass.kss"), NumberedCapture(5)));
  ASSERT_EQ(BeaconReadout()->text(), QStringLiteral("#1 / 5"));
  const QRect area = Screen("laptop")->availableGeometry();
  EXPECT_GE(window_->frameGeometry().top(), area.top());
  EXPECT_TRUE(area.contains(window_->frameGeometry())) << window_->frameGeometry().height();
  for (QWidget* w : std::initializer_list<QWidget*>{BeaconReadout(), ScrollBar(), StatusLine()}) {
    SCOPED_TRACE(w->objectName().toStdString());
    EXPECT_TRUE(area.contains(OnScreen(w)));
    EXPECT_TRUE(SeenWhole(w));
  }
  // The chart gave up height; nothing scrolls yet.
  EXPECT_LT(ChartFrame()->height(), 297);
  EXPECT_FALSE(ClientScroll()->verticalScrollBar()->isVisible());
}

TEST_F(WindowFitTest, MaximisedTheChartStandsBesideTheGridAndHiddenControlsStayHidden) {
  struct Case {
    const char* screen;
    int least_chart_width;
  };
  for (const Case& c : {Case{"full-hd", 1000}, Case{"4k", 2900}}) {
    SCOPED_TRACE(c.screen);
    ShowOn(*window_, c.screen);
    window_->showMaximized();
    QApplication::processEvents();
    ASSERT_TRUE(window_->isMaximized());
    // Beside the grid, from its top to the status row, and as wide as the rest of the window.
    EXPECT_GE(Find<QWidget>(QStringLiteral("MSChart1"))->width(), c.least_chart_width);
    EXPECT_GT(ChartFrame()->x(), Find<QWidget>(QStringLiteral("Frame2"))->geometry().right());
    EXPECT_EQ(ChartFrame()->y(), Find<QWidget>(QStringLiteral("Frame2"))->y());
    EXPECT_EQ(ScrollBar()->y(), ChartFrame()->geometry().bottom() + 8);
    // The scroll bar grows with the window.
    EXPECT_GT(ScrollBar()->width(), 300);
    for (QWidget* w : HiddenOnPurpose()) {
      EXPECT_TRUE(w->visibleRegion().isEmpty()) << w->objectName().toStdString();
    }
    EXPECT_TRUE(SeenWhole(StatusLine()));
    EXPECT_TRUE(SeenWhole(ScrollBar()));
    window_->showNormal();
  }
}

TEST_F(WindowFitTest, SizeAndMaximisedStateAreKeptBetweenRuns) {
  window_->resize(1000, 700);
  window_->close();
  auto second = NewWindow();
  EXPECT_EQ(second->size(), QSize(1000, 700));
  EXPECT_FALSE(second->windowState() & Qt::WindowMaximized);
  second->show();
  second->showMaximized();
  QApplication::processEvents();
  second->close();

  auto third = NewWindow();
  EXPECT_TRUE(third->windowState() & Qt::WindowMaximized);
  third->show();
  third->showNormal();
  QApplication::processEvents();
  EXPECT_EQ(third->size(), QSize(1000, 700));

  // A kept size larger than the screen is cut to fit it.
  third->resize(3000, 2000);
  third->close();
  auto fourth = NewWindow();
  fourth->FitToScreen(Screen("laptop"));
  EXPECT_LE(fourth->width(), 1366);
  EXPECT_LE(fourth->height(), 768);
}

// A screen too low even for the chart's smallest: the window scrolls up and down only, its
// width making room for the scroll bar beside the grid.
TEST_F(WindowFitTest, OnAVeryLowScreenTheWindowScrollsUpAndDownOnly) {
  ShowOn(*window_, "netbook");
  const QRect area = Screen("netbook")->availableGeometry();
  EXPECT_TRUE(area.contains(window_->frameGeometry()));
  EXPECT_TRUE(ClientScroll()->verticalScrollBar()->isVisible());
  EXPECT_FALSE(ClientScroll()->horizontalScrollBar()->isVisible());
  EXPECT_EQ(ChartFrame()->height(), 160);
  EXPECT_TRUE(SeenWhole(Find<QWidget>(QStringLiteral("Frame5"))));
}

}  // namespace
}  // namespace qib2::uitest
