#pragma once
// The window's reception from audio: File > Receive from Sound Card... and File > Decode Audio
// File... run Dire Wolf on the samples and take its frames into the same live reception File >
// Connect to TNC... starts, so the recording, its CSV and what the window shows are the same.
// While one runs, a bar in the status row shows the audio level (from a sound card) or how far
// into the file Dire Wolf has read; File > Disconnect stops it.

#include <QProgressBar>
#include <QString>
#include <QTimer>
#include <memory>

#include "audio/modem_setup.h"
#include "audio/sample_source.h"

namespace qib2 {
class ModemLink;
}

namespace qib2::ui {

class LiveController;

class AudioReception {
 public:
  // The bar takes the place of `place` (the load's progress bar, idle during a reception).
  // `live` must end its reception before this goes.
  AudioReception(LiveController& live, QProgressBar& place);
  ~AudioReception();
  AudioReception(const AudioReception&) = delete;
  AudioReception& operator=(const AudioReception&) = delete;

  void ReceiveFromDevice(const QString& device, Modem modem, const QString& record_dir);
  // Why the file cannot be decoded, or an empty text when its reception started.
  QString DecodeFile(const QString& path, Modem modem, const QString& record_dir);

  // A reception ended (any reception: one from a TNC has no bar to hide).
  void Ended();

  // The bar, for the window's own checks of what it shows.
  QProgressBar& Meter() { return *meter_; }

 private:
  void Start(std::unique_ptr<SampleSource> source, const QString& name, const QString& record_dir, Modem modem, bool file);
  void Update();

  LiveController& live_;
  QProgressBar& place_;
  QProgressBar* meter_;
  QTimer timer_;
  std::unique_ptr<SampleSource> source_;
  ModemLink* link_ = nullptr;
  bool file_ = false;
};

}  // namespace qib2::ui
