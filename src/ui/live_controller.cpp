#include "ui/live_controller.h"

#include <chrono>

#include "live/reception_text.h"
#include "ui/connect_dialog.h"

namespace qib2::ui {
namespace {

// The window follows a fast stream four times a second; one beacon every few seconds, as a pass
// brings them, is shown as soon as it comes.
constexpr std::chrono::milliseconds kRefreshInterval{250};

}  // namespace

LiveController::LiveController(BeaconStore& store, BeaconSink& share, const TextFormats& formats, QSettings& settings, View view)
    : store_(store), share_(share), formats_(formats), view_(std::move(view)), ask_([&settings](QWidget* parent) {
        return AskForTnc(settings, parent);
      }) {
  refresh_.setSingleShot(true);
  QObject::connect(&refresh_, &QTimer::timeout, [this] { Refresh(); });
}

LiveController::~LiveController() {
  // The reception ends before the store it fills and the window it tells.
  view_ = {};
  reception_.reset();
}

void LiveController::Connect(QWidget* parent) {
  if (IsActive() || !ask_) return;
  if (const std::optional<ReceptionOptions> options = ask_(parent)) Start(*options);
}

void LiveController::Start(const ReceptionOptions& options, OwnLine line) {
  if (IsActive()) return;
  shown_count_ = 0;
  reception_ = std::make_unique<LiveReception>(options, formats_, std::vector<BeaconSink*>{&store_, &share_},
                                               LiveReception::Events{.connected = [this] { Connected(); },
                                                                     .read = [this] { Read(); },
                                                                     .dropped = [this] { ShowStatus(); },
                                                                     .waiting = [this] { ShowStatus(); },
                                                                     .ended = [this] { Ended(); }},
                                               std::move(line));
  if (view_.active) view_.active(true);
  reception_->Start();
  ShowStatus();
}

void LiveController::Disconnect() {
  if (IsActive()) reception_->Stop();
}

void LiveController::Connected() {
  if (reception_->Status().connections == 1) {
    // The reception's store is emptied only now: a TNC that is never reached leaves the window as it was.
    store_.StartLoad();
    if (view_.started) view_.started(reception_->Status().recording);
  }
  ShowStatus();
}

void LiveController::Read() {
  if (refresh_.isActive()) return;
  const auto since = std::chrono::milliseconds(since_refresh_.isValid() ? since_refresh_.elapsed() : kRefreshInterval.count());
  refresh_.start(since >= kRefreshInterval ? std::chrono::milliseconds(0) : kRefreshInterval - since);
}

void LiveController::Refresh() {
  since_refresh_.start();
  const std::int64_t count = store_.BeaconCount();
  if (count != shown_count_ && view_.beacons) {
    shown_count_ = count;
    view_.beacons(count);
  }
  ShowStatus();
}

void LiveController::ShowStatus() {
  if (view_.status && reception_) view_.status(ReceptionStatusText(reception_->Status()));
}

void LiveController::Ended() {
  refresh_.stop();
  if (reception_->Status().connections > 0) Refresh();
  // The reception itself stays until the next one: Status() reads it, and it must not go inside
  // its own event.
  ShowStatus();
  if (view_.active) view_.active(false);
}

}  // namespace qib2::ui
