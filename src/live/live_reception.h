#pragma once
// A live reception: the bytes a TNC hands over, recorded and decoded as they arrive.
//
// Live equals offline. Every read is first appended to the recording and then fed, the very
// same bytes, to one loader that lives as long as the reception, so frames are cut across reads,
// drops and reconnects exactly as a load of the recording cuts them. Its beacons go to the
// caller's sinks and to a CSV that grows beside the recording; when the reception ends, that CSV
// is byte for byte what a load of the recording writes.
//
// Everything runs on the thread of the event loop; the events are called from it. A reception
// must not be destroyed inside one of its events.

#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "beacon/beacon_sink.h"
#include "files/growing_csv.h"
#include "frames/kiss_timestamp.h"
#include "live/recording.h"
#include "live/tnc_address.h"
#include "live/tnc_link.h"
#include "load/capture_loader.h"
#include "texts/text_formats.h"

namespace qib2 {

struct ReceptionOptions {
  TncAddress tnc;
  QString record_dir;
  // After a drop: connect again, waiting 1, 2, 4 ... up to 30 s between attempts. Otherwise the
  // reception ends when the TNC closes the line.
  bool reconnect = true;
};

// A line other than the address's TCP or serial link: a software modem the caller runs, say.
struct OwnLine {
  std::function<std::unique_ptr<TncLink>(TncLink::Events)> make;
  QString name;  // what the status calls it
  // When the bytes of a read were received, for the timestamp frames before its frames; no time
  // leaves them undated. Unset: the clock's time of the read.
  std::function<std::optional<ReceptionTime>()> received_at;
};

enum class ReceptionPhase : std::uint8_t { kIdle, kConnecting, kConnected, kWaiting, kEnded };

enum class ReceptionEnd : std::uint8_t {
  kStopped,         // Stop()
  kTncClosed,       // the line closed and no reconnect was asked for
  kNeverConnected,  // the first connection failed
  kCannotRecord,    // the recording or its CSV could not be written
};

struct ReceptionStatus {
  ReceptionPhase phase = ReceptionPhase::kIdle;
  ReceptionEnd end = ReceptionEnd::kStopped;  // with kEnded
  QString tnc;                                // the address as the user reads it
  QString recording;                          // empty until the first connection
  QString csv;
  FrameTally tally;
  std::int64_t bytes = 0;  // bytes recorded and decoded
  std::int64_t reads = 0;  // reads that brought bytes
  int connections = 0;
  int retry_in_s = 0;          // with kWaiting: seconds until the next attempt
  QString problem;             // the last drop or failure, or an empty text
  bool line_was_open = false;  // with a problem: an open line was lost, not an attempt that failed
  bool csv_complete = true;    // the CSV holds a line for every beacon
  // With kEnded: the file was no longer at its path when the reception ended.
  bool recording_missing = false;
  bool csv_missing = false;
};

class LiveReception {
 public:
  struct Events {
    std::function<void()> connected;  // the recording exists from the first connection on
    std::function<void()> read;       // bytes were recorded and decoded; beacons may have come
    std::function<void()> dropped;    // the line was lost, or an attempt failed; problem says why
    std::function<void()> waiting;    // each second while waiting to reconnect
    std::function<void()> ended;
  };

  // `sinks` get every beacon, as a load's sinks do; the CSV beside the recording is added to them.
  LiveReception(ReceptionOptions options, const TextFormats& formats, std::vector<BeaconSink*> sinks, Events events,
                OwnLine line = {});
  // Ends a reception still under way as Stop() does, without the ended event.
  ~LiveReception();
  LiveReception(const LiveReception&) = delete;
  LiveReception& operator=(const LiveReception&) = delete;

  void Start();
  // Ends at once: what has arrived is recorded and decoded, the recording and the CSV are synced
  // to the disk and closed.
  void Stop();

  const ReceptionStatus& Status() const { return status_; }
  bool IsActive() const { return status_.phase != ReceptionPhase::kIdle && status_.phase != ReceptionPhase::kEnded; }

 private:
  void Opened();
  void Closed(const QString& reason);
  void ReadAvailable();
  void WaitToReconnect();
  void Tick();
  // Feeds recorded bytes to the loader and tells the sinks where it stands between frames.
  void FeedRecorded(std::span<const std::uint8_t> bytes);
  void TellPoint();
  void End(ReceptionEnd end, const QString& problem);
  void Notify(const std::function<void()>& event) {
    if (event) event();
  }

  ReceptionOptions options_;
  std::function<std::optional<ReceptionTime>()> received_at_;
  Events events_;
  CaptureLoader loader_;
  Recording recording_;
  GrowingCsv csv_;
  std::vector<BeaconSink*> sinks_;
  std::unique_ptr<TncLink> link_;
  QTimer tick_;
  int backoff_s_ = 1;
  std::unique_ptr<std::uint8_t[]> buffer_;
  // A read with the timestamp frames put in: what is recorded and decoded.
  TimestampInserter inserter_;
  std::vector<std::uint8_t> stamped_;
  ReceptionStatus status_;
};

}  // namespace qib2
