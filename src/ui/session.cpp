#include "ui/session.h"

#include <QCoreApplication>
#include <QLocale>

#include "archive/archive.h"
#include "load/yield_pacer.h"

namespace qib2::ui {

Session::Session(QSettings& settings, QObject* parent)
    : QObject(parent), formats_(QLocale::system()), limits_(settings, FindDefaultLimits(QCoreApplication::applicationDirPath())) {
  sharing_ = std::make_unique<Sharing>();
  live_ =
      std::make_unique<LiveController>(store_, sharing_->LiveSink(), formats_, settings,
                                       LiveController::View{.started =
                                                                [this](const QString& recording) {
                                                                  // The recording is the capture now: Write TLM File writes
                                                                  // beside it.
                                                                  capture_file_name_ = recording;
                                                                  archive_shown_.clear();
                                                                  emit LiveStarted(recording);
                                                                },
                                                            .beacons = [this](std::int64_t count) { emit LiveBeacons(count); },
                                                            .status = [this](const QString& text) { emit LiveStatus(text); },
                                                            .active = [this](bool active) { emit LiveActive(active); }});
}

Session::~Session() = default;

bool Session::Yield(const LoadProgress& progress) {
  emit Progress(progress);
  QCoreApplication::processEvents();
  return !Stopping();
}

void Session::SetBusy(bool busy) {
  busy_ = busy;
  if (busy) {
    stop_requested_ = false;
    closing_ = false;
  }
  emit BusyChanged(busy);
}

void Session::BeginLoad() {
  SetBusy(true);
  // What was on screen stays aside until the new load has beacons of its own: a capture or an
  // archive that cannot be read leaves it on screen, browsable as before.
  previous_store_.Swap(store_);
  store_.StartLoad();
}

void Session::PutBackPrevious() {
  store_.Swap(previous_store_);
  previous_store_.StartLoad();
}

void Session::Close() {
  closing_ = true;
  live_->Disconnect();
}

void Session::Finish(SessionResult result) {
  if (result.end == SessionResult::End::kStopped && closing_) result.end = SessionResult::End::kClosed;
  emit Finished(result);
}

void Session::OpenCapture(const QString& path, const SavedView& before) {
  if (OpenBlocked()) return;
  BeginLoad();
  emit Started(SessionJob::kCapture);
  BeaconCallback drop_previous([this](std::int64_t n, const BeaconFrame&) {
    if (n == 1) previous_store_.StartLoad();
  });
  LoadOptions options;
  options.yield_interval = yield_interval_;
  options.yield = [this](const LoadProgress& progress) { return Yield(progress); };
  BeaconSink* const sinks[] = {&store_, &drop_previous};
  SessionResult result(SessionJob::kCapture, SessionResult::End::kShown);
  result.source = path;
  result.load = LoadCapture(loader_, path, formats_, sinks, options);
  // After a long load the window's refresh takes a few tens of milliseconds: its events run right
  // before it, not only at the export's last wait.
  if (result.load.status == LoadStatus::kDone) QCoreApplication::processEvents();
  SetBusy(false);

  switch (result.load.status) {
    case LoadStatus::kStopped: result.end = SessionResult::End::kStopped; break;
    case LoadStatus::kOpenError:
      PutBackPrevious();
      result.end = SessionResult::End::kFailed;
      result.put_back = before;
      break;
    case LoadStatus::kDone:
      previous_store_.StartLoad();
      archive_shown_.clear();
      break;
  }
  Finish(std::move(result));
}

}  // namespace qib2::ui
