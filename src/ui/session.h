#pragma once
// Session: what the window has open and the work that fills it, without a widget. It opens a
// capture, opens an archive, imports captures into an archive and goes live; it owns the store
// the window shows, the one set aside while a load runs, the loader, and the busy and stop state.
// The window only observes it: it calls these slots and copies what the signals carry into its
// controls.
//
// Threads: the store and everything here belong to the thread that made the session, the GUI
// thread. A load runs on it too and lets its events run only through Yield, between frames, so
// nothing reads the store while a beacon is half added.

#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "archive/archive_receptions.h"
#include "archive/archive_store.h"
#include "archive/import_captures.h"
#include "load/capture_loader.h"
#include "store/beacon_store.h"
#include "texts/text_formats.h"
#include "ui/archive_dialog.h"
#include "ui/live_controller.h"
#include "ui/sharing.h"
#include "ui/window_limits.h"

namespace qib2::ui {

// What a load changes on screen, kept aside until the load has beacons of its own: a capture or
// an archive that cannot be read puts it back.
struct SavedView {
  QString capture_file_name;
  QString status;
  QString status_tip;
  QString read_out;
  int scroll_value = 1;
  int scroll_maximum = 1;
  bool scroll_enabled = false;
};

enum class SessionJob : std::uint8_t { kCapture, kArchive, kImport };

struct SessionResult {
  enum class End : std::uint8_t {
    kShown,    // the store holds what was loaded (an import: the captures were tried)
    kFailed,   // nothing changed; `error` says why
    kStopped,  // the user stopped it
    kClosed,   // the window is closing: nothing more is shown
  };
  SessionResult(SessionJob of, End at) : job(of), end(at) {}

  SessionJob job;
  End end;
  QString source;         // the capture's path, or the archive's name as its location reads
  QString error;          // with kFailed of an archive or an import
  LoadResult load;        // kCapture
  ArchiveRead read;       // kArchive
  CapturesImport import;  // kImport
  // With kFailed after the store was set aside: what the window showed before.
  std::optional<SavedView> put_back;
};

class Session : public QObject {
  Q_OBJECT

 public:
  // `settings` keeps the reception's choices; it outlives the session.
  explicit Session(QSettings& settings, QObject* parent = nullptr);
  ~Session() override;

  const BeaconStore& Store() const { return store_; }
  BeaconStore& Store() { return store_; }
  const TextFormats& Formats() const { return formats_; }
  LiveController& Live() { return *live_; }
  // Sharing beacons with telemetry servers: settings, queue and sender.
  Sharing& Share() { return *sharing_; }
  // The limits every part of the window checks against.
  WindowLimits& Limits() { return limits_; }
  const WindowLimits& Limits() const { return limits_; }

  // The capture the report is written beside; empty before the first. An archive's is where its
  // report goes, a reception's its recording.
  const QString& CaptureFileName() const { return capture_file_name_; }
  // File > Open names its capture before it loads it; a cancelled dialog names none.
  void SetCaptureFileName(const QString& path) { capture_file_name_ = path; }
  // The archive on screen, as its location reads; empty while a capture or a reception is shown.
  const QString& ArchiveShown() const { return archive_shown_; }

  // The station an import offers to store with its receptions: the callsign of the sharing
  // settings, or none (also when the saved ones cannot be read).
  QString SavedStation() const;
  // The receptions of beacon n of the archive on screen, read afresh; an error while no archive
  // is shown.
  BeaconReceptions ReceptionsOf(std::int64_t n);
  // Shares every beacon of the archive on screen with this station's reception times (read
  // afresh); an error while no archive is shown.
  ShareOutcome ShareArchiveShown();

  bool IsBusy() const { return busy_; }
  // A load or a reception runs: nothing else may be opened.
  bool OpenBlocked() const { return busy_ || (live_ && live_->IsActive()); }

  void SetYieldInterval(std::chrono::milliseconds interval) { yield_interval_ = interval; }

 public slots:
  // Loads the capture at `path` (and writes its CSV); `before` comes back if it cannot be read.
  void OpenCapture(const QString& path, const SavedView& before);
  // Shows every beacon of the archive at `location` in FCPU-time order.
  void OpenArchive(const QString& location, const SavedView& before);
  // Imports the captures one after another into the archive chosen.
  void ImportCaptures(const QStringList& captures, const ArchiveChoice& archive);
  // The user's Stop: the running work ends at its next yield.
  void Stop() { stop_requested_ = true; }
  // The window closes: the running work ends at its next yield, before it writes its CSV file,
  // and the reception ends.
  void Close();

 signals:
  void Started(SessionJob job);
  void BusyChanged(bool busy);
  void Progress(const LoadProgress& progress);
  // An import is about to read capture `index` (from 0) of `count`.
  void CaptureStarting(const QString& path, qsizetype index, qsizetype count);
  void Finished(const SessionResult& result);

  // A reception's first connection: its recording is the capture now, and the store is empty.
  void LiveStarted(const QString& recording);
  void LiveBeacons(std::int64_t count);
  void LiveStatus(const QString& text);
  void LiveActive(bool active);

 private:
  // The one way work lets the window's events run: reports progress, runs the events, and says
  // whether to go on.
  bool Yield(const LoadProgress& progress);
  void SetBusy(bool busy);
  // A load of a capture or an archive: the store shown so far is set aside, until the load has a
  // beacon of its own.
  void BeginLoad();
  void PutBackPrevious();
  bool Stopping() const { return stop_requested_ || closing_; }
  void Finish(SessionResult result);

  TextFormats formats_;
  WindowLimits limits_;
  BeaconStore store_;
  BeaconStore previous_store_;
  CaptureLoader loader_;
  QString capture_file_name_;
  QString archive_shown_;
  std::chrono::milliseconds yield_interval_{LoadOptions{}.yield_interval};
  bool busy_ = false;
  bool stop_requested_ = false;
  bool closing_ = false;
  // Before the reception, which hands it beacons.
  std::unique_ptr<Sharing> sharing_;
  // Last: the reception ends before the store it fills.
  std::unique_ptr<LiveController> live_;
};

}  // namespace qib2::ui
