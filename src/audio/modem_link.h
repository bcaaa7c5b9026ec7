#pragma once
// Dire Wolf as the line a reception's KISS bytes come in on. Opening the link writes Dire Wolf's
// configuration into a private folder, starts it as a child that cannot outlive this program
// (a parent-death signal, a process group of its own), feeds it the source's samples through its
// standard input and hands out the frames it writes to a pseudo-terminal. The link closes when
// the source ends and Dire Wolf has passed on every frame of it, or when Dire Wolf or the source
// fails; opened again, it starts a new Dire Wolf on the same source.

#include <QProcess>
#include <QSocketNotifier>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "audio/kiss_terminal.h"
#include "audio/modem_setup.h"
#include "audio/sample_source.h"
#include "live/tnc_link.h"

namespace qib2 {

struct ModemStatus {
  std::int64_t heard = 0;          // frames Dire Wolf heard, by its output
  std::optional<int> frame_level;  // the audio level of the last frame heard, by its output
  std::int64_t samples_taken = 0;  // samples of the source Dire Wolf has read
  int starts = 0;                  // Dire Wolf processes started
  bool audio_ended = false;        // the source ended and every frame of it came through
  QString problem;                 // the last problem Dire Wolf told of, or why the link closed
};

// The level of the samples fed since the last look, on Dire Wolf's scale: peak to peak, 100 at
// full scale (a good signal is about 50), and how many samples were at full scale.
struct FedLevel {
  int level = 0;
  std::int64_t clipped = 0;
  std::int64_t samples = 0;
};

class ModemLink final : public TncLink {
 public:
  struct Notes {
    std::function<void()> heard;                             // a frame heard, with its level
    std::function<void(const QString& problem)> problem;     // a problem line of Dire Wolf's
    std::function<void(std::span<const std::int16_t>)> fed;  // samples as they go to Dire Wolf
  };

  ModemLink(Modem modem, SampleSource& source, Events events, Notes notes = {});
  ~ModemLink() override;
  ModemLink(const ModemLink&) = delete;
  ModemLink& operator=(const ModemLink&) = delete;

  void Open() override;
  void Close() override;
  QIODevice& Device() override { return terminal_; }

  const ModemStatus& Status() const { return status_; }
  // How far into the source Dire Wolf has read, in samples: the place of a frame that just came.
  std::int64_t SamplesTaken() const;
  FedLevel TakeLevel();

 private:
  enum class Stage : std::uint8_t { kClosed, kStarting, kFeeding, kTail, kDraining, kFlushing, kQuiet, kEnding };

  bool Prepare(QString& error);
  void ReadOutput();
  void Write();
  bool Refill();
  void SourceEnded();
  void CheckDrained();
  void Finished();
  void Fail(const QString& reason);
  void ClosePipe();
  void StopProcess();

  Modem modem_;
  SampleSource& source_;
  Events events_;
  Notes notes_;
  int channels_;
  QTemporaryDir folder_;
  KissTerminal terminal_;
  QProcess process_;
  QByteArray output_;
  int pipe_write_ = -1;
  std::unique_ptr<QSocketNotifier> writable_;
  std::vector<std::int16_t> mono_;
  std::vector<std::int16_t> pending_;
  std::size_t pending_at_ = 0;  // bytes of pending_ already written
  std::int64_t bytes_written_ = 0;
  std::int64_t bytes_of_source_ = 0;  // of bytes_written_, the source's samples (the rest is silence)
  QTimer drain_;
  QTimer quiet_;
  Stage stage_ = Stage::kClosed;
  std::int16_t low_ = 0;
  std::int16_t high_ = 0;
  std::int64_t clipped_ = 0;
  std::int64_t level_samples_ = 0;
  ModemStatus status_;
};

}  // namespace qib2
