// The window during a live reception from a KISS server on 127.0.0.1: beacons appear as they
// arrive, the user may look back while more come, a drop is shown with its countdown, and the
// end leaves a recording whose beacons and CSV are those of File > Open and the batch command.

#include <gtest/gtest.h>

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QImage>
#include <QScreen>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>

#include "support/kiss_server.h"
#include "live/reception_text.h"
#include "support/live_support.h"
#include "support/fixtures.h"
#include "support/main_window_fixture.h"
#include "ui/chart/channel_chart.h"
#include "ui/live_controller.h"

namespace qib2::uitest {
namespace {

using livetest::KissServer;
using livetest::ServerPart;

class LiveWindowTest : public MainWindowTest {
 protected:
  // File > Connect to TNC..., answered with the server's port and the test's folder.
  void ConnectTo(std::uint16_t port) {
    window_->Live().SetAsker([this, port](QWidget*) {
      return std::optional(ReceptionOptions{
          .tnc = TncAddress::Tcp(QStringLiteral("127.0.0.1"), port), .record_dir = dir_.path(), .reconnect = true});
    });
    Trigger("MenuFileConnect");
  }
  const ReceptionStatus& Status() const { return *window_->Live().Status(); }
  std::int64_t Received() const { return window_->Live().Status() ? Status().tally.beacons : 0; }
  // The window has caught up with what the reception received.
  bool Shows(std::int64_t count) const {
    return Received() == count && window_->BeaconCount() == count &&
           BeaconReadout()->text() == QStringLiteral("#%1 / %2").arg(ScrollBar()->value()).arg(count);
  }
};

TEST_F(LiveWindowTest, BeaconsAppearAsTheyArriveAndTheEndIsALoadOfTheRecording) {
  const std::string first = livetest::Generated(81, 12);
  const std::string second = livetest::Generated(82, 12);
  // Slow enough that the window sees the first part arrive over several of its refreshes.
  KissServer tnc({ServerPart{first}, ServerPart{second, false}}, 11,
                 {.max_piece = 100, .max_pause = std::chrono::milliseconds(20)});
  ConnectTo(tnc.Port());
  EXPECT_FALSE(Action("MenuFileOpen")->isEnabled());
  EXPECT_FALSE(Action("MenuFileConnect")->isEnabled());
  EXPECT_TRUE(Action("MenuFileDisconnect")->isEnabled());

  // The grid follows the newest beacon while the user stands on it.
  std::int64_t seen = 0;
  QString connected_text;
  RecordTexts seen_texts;
  ASSERT_TRUE(livetest::RunUntil([&] {
    if (Status().phase != ReceptionPhase::kConnected || Received() < 3 || !Shows(Received())) return false;
    seen = window_->BeaconCount();
    connected_text = StatusLine()->text();
    seen_texts = ShownTexts();
    EXPECT_EQ(ScrollBar()->value(), seen);
    EXPECT_EQ(window_->Chart().PlottedCount(), seen);
    return true;
  }));
  EXPECT_TRUE(connected_text.startsWith(QStringLiteral("Connected to 127.0.0.1:%1, recording QIB2_").arg(tnc.Port())))
      << connected_text.toStdString();
  EXPECT_TRUE(connected_text.endsWith(QStringLiteral(": %1 beacons in %1 frames").arg(seen)) ||
              connected_text.contains(QStringLiteral(": %1 beacons in ").arg(seen)))
      << connected_text.toStdString();
  EXPECT_EQ(seen_texts, TextsOf(window_->Store(), seen));

  // The TNC drops the line; the window counts down to the next attempt.
  ASSERT_TRUE(livetest::RunUntil([&] { return Status().phase == ReceptionPhase::kWaiting; }));
  EXPECT_TRUE(StatusLine()->text().contains(QStringLiteral("the TNC closed the connection, reconnecting in 1 s")))
      << StatusLine()->text().toStdString();

  // Looking back at beacon 1, the user stays there while the rest arrive.
  ScrollBar()->setValue(1);
  ASSERT_TRUE(livetest::RunUntil([&] { return tnc.Done() && Received() == 24 && Shows(24); }));
  EXPECT_EQ(ScrollBar()->value(), 1);
  EXPECT_EQ(ScrollBar()->maximum(), 24);
  EXPECT_EQ(BeaconReadout()->text(), "#1 / 24");
  EXPECT_EQ(ShownTexts(), TextsOf(window_->Store(), 1));

  // The chart grew point by point to what charting all of them at once draws.
  EXPECT_EQ(window_->Chart().PlottedCount(), 24);
  const QList<QPointF> grown = window_->Chart().Points();
  window_->PlotChannel(window_->Chart().PlottedChannel());
  EXPECT_EQ(grown, window_->Chart().Points());

  Trigger("MenuFileDisconnect");
  EXPECT_FALSE(window_->Live().IsActive());
  EXPECT_TRUE(Action("MenuFileOpen")->isEnabled());
  EXPECT_FALSE(Action("MenuFileDisconnect")->isEnabled());
  const QString recording = Status().recording;
  EXPECT_TRUE(StatusLine()->text().startsWith(
      QStringLiteral("Disconnected from 127.0.0.1:%1; %2: 24 beacons in ").arg(tnc.Port()).arg(QFileInfo(recording).fileName())))
      << StatusLine()->text().toStdString();
  EXPECT_EQ(window_->CaptureFileName(), recording);

  // What File > Open of the recording shows, and what the batch command writes for it.
  EXPECT_TRUE(livetest::ReceivedBytesOf(recording) == first + second);
  const std::unique_ptr<BeaconStore> opened = Decode(recording);
  ASSERT_EQ(opened->BeaconCount(), window_->BeaconCount());
  for (std::int64_t n = 1; n <= opened->BeaconCount(); ++n) EXPECT_EQ(*opened->Frame(n), *window_->Store().Frame(n)) << n;
  EXPECT_TRUE(test::ReadAll(Status().csv) == livetest::BatchCsvOf(recording, QLocale::system()));
}

// A TNC that cannot be reached leaves the window as it was, with the reason in the status line.
// Beacon after beacon, the chart has caught up when the read-out has: its statistics line counts
// every beacon received, its x axis carries labels, and the next paint shows both (the screen
// against the chart drawn anew), on either x axis.
TEST_F(LiveWindowTest, TheChartsStatisticsAndAxisKeepUpWithEveryBeacon) {
  constexpr int kBeacons = 30;
  struct Seen {
    QString read_out;
    QString statistics;
    QStringList x_labels;
    int stale_pixels;  // -1: not measured
  };
  // Pixels of the chart on screen that differ from it drawn anew by far more than smoothing does:
  // a stale text, a missing label.
  const auto stale_pixels = [&] {
    const ui::ChannelChart& chart = window_->Chart();
    const QPoint at = chart.mapTo(window_.get(), QPoint());
    const QImage on_screen =
        chart.screen()->grabWindow(window_->winId(), at.x(), at.y(), chart.width(), chart.height()).toImage();
    const QImage drawn = const_cast<ui::ChannelChart&>(chart).grab().toImage();
    int stale = 0;
    for (int y = 0; y < std::min(on_screen.height(), drawn.height()); ++y) {
      for (int x = 0; x < std::min(on_screen.width(), drawn.width()); ++x) {
        const QColor a = on_screen.pixelColor(x, y);
        const QColor b = drawn.pixelColor(x, y);
        if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 240) ++stale;
      }
    }
    return stale;
  };
  auto* x_axis = qobject_cast<QCategoryAxis*>(window_->Chart().chart()->axes(Qt::Horizontal).value(0));
  ASSERT_NE(x_axis, nullptr);

  for (const char* axis : {"ChartAxisBeacon", "ChartAxisTime"}) {
    SCOPED_TRACE(axis);
    const std::string bytes = livetest::Generated(83, kBeacons);
    // Small pieces with pauses between them: the beacons reach the window one or two at a time.
    KissServer tnc({ServerPart{bytes, false}}, 12, {.max_piece = 40, .max_pause = std::chrono::milliseconds(15)});
    Action(axis)->trigger();
    ConnectTo(tnc.Port());
    std::vector<Seen> seen;
    ASSERT_TRUE(livetest::RunUntil([&] {
      // Each time the read-out changes: the store itself may already hold more beacons than the
      // window was told of.
      const QString read_out = BeaconReadout()->text();
      const std::int64_t plotted = window_->Chart().PlottedCount();
      if (plotted > 0 && (seen.empty() || seen.back().read_out != read_out)) {
        seen.push_back({read_out, window_->Chart().StatisticsLine(), x_axis->categoriesLabels(), -1});
        // The paint; the screen is compared only when no other beacon came in meanwhile, whose
        // own paint would still be due.
        QApplication::processEvents();
        if (BeaconReadout()->text() == read_out && window_->Chart().PlottedCount() == plotted) {
          seen.back().stale_pixels = stale_pixels();
        }
      }
      return tnc.Done() && Shows(kBeacons);
    }));
    EXPECT_GT(seen.size(), static_cast<std::size_t>(kBeacons / 3));
    EXPECT_GT(std::count_if(seen.begin(), seen.end(), [](const Seen& s) { return s.stale_pixels >= 0; }), 5);
    for (const Seen& s : seen) {
      SCOPED_TRACE(s.read_out.toStdString());
      const QString count = s.read_out.section(QLatin1Char(' '), -1);
      EXPECT_TRUE(s.statistics.startsWith(QStringLiteral("n %1 ").arg(count))) << s.statistics.toStdString();
      EXPECT_FALSE(s.x_labels.isEmpty());
      if (s.stale_pixels >= 0) {
        EXPECT_EQ(s.stale_pixels, 0);
      }
    }
    Trigger("MenuFileDisconnect");
  }
}

TEST_F(LiveWindowTest, RefusedConnectionLeavesTheLoadShown) {
  const QString capture = WriteCapture("pass.kss", NumberedCapture(5));
  Open(capture);
  ScrollBar()->setValue(3);
  const RecordTexts shown = ShownTexts();
  const std::uint16_t port = livetest::ClosedPort();
  ConnectTo(port);
  ASSERT_TRUE(livetest::RunUntil([&] { return !window_->Live().IsActive(); }));
  EXPECT_EQ(StatusLine()->text(), QStringLiteral("Cannot connect to 127.0.0.1:%1: connection refused").arg(port));
  EXPECT_TRUE(Action("MenuFileOpen")->isEnabled());
  EXPECT_EQ(window_->BeaconCount(), 5);
  EXPECT_EQ(BeaconReadout()->text(), "#3 / 5");
  EXPECT_EQ(ShownTexts(), shown);
  EXPECT_EQ(window_->CaptureFileName(), capture);
}

// Closing the window ends the reception with the recording and its CSV complete.
TEST_F(LiveWindowTest, ClosingTheWindowCompletesTheRecording) {
  const std::string capture = livetest::Generated(83, 5);
  KissServer tnc({ServerPart{capture, false}}, 12);
  ConnectTo(tnc.Port());
  ASSERT_TRUE(livetest::RunUntil([&] { return tnc.Done() && Received() == 5; }));
  const QString recording = Status().recording;
  const QString csv = Status().csv;
  window_->close();
  EXPECT_FALSE(window_->Live().IsActive());
  EXPECT_TRUE(livetest::ReceivedBytesOf(recording) == capture);
  EXPECT_TRUE(test::ReadAll(csv) == livetest::BatchCsvOf(recording, QLocale::system()));
}

}  // namespace
}  // namespace qib2::uitest
