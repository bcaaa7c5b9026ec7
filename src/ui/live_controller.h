#pragma once
// The window's live reception: File > Connect to TNC... starts one into the window's store, and
// the window shows its beacons as they arrive; File > Disconnect ends it. What the window shows
// is brought up to date at most a few times a second, however fast the beacons come, so that a
// burst never holds up the window's own events.

#include <QElapsedTimer>
#include <QSettings>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "live/live_reception.h"
#include "store/beacon_store.h"
#include "texts/text_formats.h"

class QWidget;

namespace qib2::ui {

class LiveController {
 public:
  // What the window does for a reception.
  struct View {
    // The first connection: the recording exists and the store is empty; the window shows the
    // reception from now on.
    std::function<void(const QString& recording)> started;
    // The store holds `count` beacons.
    std::function<void(std::int64_t count)> beacons;
    std::function<void(const QString& text)> status;
    // A reception starts or ends: File > Open is unavailable while one runs.
    std::function<void(bool active)> active;
  };
  // The choice of File > Connect to TNC...; empty when the user cancelled.
  using Asker = std::function<std::optional<ReceptionOptions>(QWidget* parent)>;

  // `share` gets every beacon the store gets, stamped with its arrival.
  LiveController(BeaconStore& store, BeaconSink& share, const TextFormats& formats, QSettings& settings, View view);
  ~LiveController();
  LiveController(const LiveController&) = delete;
  LiveController& operator=(const LiveController&) = delete;

  void SetAsker(Asker asker) { ask_ = std::move(asker); }

  // File > Connect to TNC...: asks, then starts the reception.
  void Connect(QWidget* parent);
  // With `line`, the bytes come from the caller's line (a software modem) instead of a TNC.
  void Start(const ReceptionOptions& options, OwnLine line = {});
  // File > Disconnect: ends at once, the recording and its CSV complete.
  void Disconnect();

  bool IsActive() const { return reception_ && reception_->IsActive(); }
  // The running or last reception; null before the first.
  const ReceptionStatus* Status() const { return reception_ ? &reception_->Status() : nullptr; }

 private:
  void Connected();
  void Read();
  void ShowStatus();
  void Refresh();
  void Ended();

  BeaconStore& store_;
  BeaconSink& share_;
  const TextFormats& formats_;
  View view_;
  Asker ask_;
  QTimer refresh_;
  QElapsedTimer since_refresh_;
  std::int64_t shown_count_ = 0;
  std::unique_ptr<LiveReception> reception_;
};

}  // namespace qib2::ui
