// MainWindow during a live reception: the recording's beacons appear as they arrive. The read-out and
// the scroll bar grow with them, the grid follows the newest beacon only while the user stands on
// it, and the chart takes in the new points.

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <algorithm>
#include <climits>

#include "ui/audio_reception.h"
#include "ui/chart/channel_chart.h"
#include "ui/channel_grid.h"
#include "ui/main_window.h"
#include "ui/live_controller.h"

namespace qib2::ui {

void MainWindow::ConnectLive() {
  audio_ = std::make_unique<AudioReception>(session_->Live(), *load_progress_);
  connect(session_.get(), &Session::LiveStarted, this, &MainWindow::StartLiveView);
  connect(session_.get(), &Session::LiveBeacons, this, &MainWindow::ShowLiveBeacons);
  connect(session_.get(), &Session::LiveStatus, this, &MainWindow::ShowLiveStatus);
  connect(session_.get(), &Session::LiveActive, this, &MainWindow::SetLiveActive);
}

void MainWindow::StartLiveView() {
  grid_->ClearValues();
  ShowReceptionTime(0);
  {
    const QSignalBlocker quiet(record_scroll_);
    record_scroll_->setRange(1, 1);
    record_scroll_->setValue(1);
    record_scroll_->setEnabled(false);
  }
  SetReadOut(ReadOut(1));
  status_line_->setToolTip({});
  StartLiveLimits();
  // Channel 38 of no beacon yet, as a load begins: the chart starts empty and grows.
  SelectChannel(kStartChannel);
}

void MainWindow::ShowLiveBeacons(std::int64_t count) {
  const bool on_newest = !record_scroll_->isEnabled() || record_scroll_->value() == record_scroll_->maximum();
  const int newest = static_cast<int>(std::clamp<std::int64_t>(count, 1, INT_MAX));
  {
    const QSignalBlocker quiet(record_scroll_);
    record_scroll_->setEnabled(true);
    record_scroll_->setMaximum(newest);
    if (on_newest) record_scroll_->setValue(newest);
  }
  SetReadOut(ReadOut(record_scroll_->value()));
  // The chart first: the marker of the beacon shown needs its point.
  chart_->Grow();
  FollowLiveLimits();
  if (on_newest) ShowRecord(newest);
}

void MainWindow::SetLiveActive(bool active) {
  SetOpenActionsEnabled(!active);
  recent_menu_->setEnabled(!active);
  connect_action_->setEnabled(!active);
  disconnect_action_->setEnabled(active);
  sound_card_action_->setEnabled(!active);
  decode_audio_action_->setEnabled(!active);
  if (active) {
    desktop_notice_->Start();
  } else {
    desktop_notice_->Stop();
    audio_->Ended();
    // What was received is a capture now: the Limits window sums it up as one.
    live_summary_.reset();
    ForgetWholeLimits();
  }
}

bool MainWindow::OpenBlocked() const { return session_->OpenBlocked(); }

}  // namespace qib2::ui
