#pragma once
// Shares a live reception's beacons while it goes on: each beacon is queued with the time the
// reception gave it, the time its recording holds, and sent as the servers take it.
//
// The queue is written and the servers are sent to on a thread of the feed's own: the reception
// hands a beacon over in well under a microsecond, and a slow server's answer never holds up
// reading the TNC. Beacons wait in memory for a moment and are staged together, each before its
// first attempt: syncing the disk once per beacon would cost a fast reception half its rate, and
// a queue row per beacon, with its indexes, more than receiving it. The sender queues staged
// beacons as it needs them.
// One lost with the program in that moment is still in the recording, and `qib2-decode --share
// RECORDING` queues it with that same time, never twice.
//
// A reception that keeps its recording where the queue is stages no copies at all: only the
// places its beacons take in the recording (StagedRange), which a sender cuts again.

#include <QObject>
#include <QString>
#include <QThread>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "beacon/beacon_sink.h"
#include "share/kept_recording.h"
#include "share/share_sender.h"
#include "share/share_settings.h"
#include "share/share_sink.h"

class QTimer;

namespace qib2 {

struct ShareFeedOptions {
  std::chrono::milliseconds commit_every{100};
  // Beacons waiting to be staged beyond which the reception waits for the queue: a bound on
  // memory at any rate. A full hold is staged at once, so at full speed this also sets how often
  // the disk is synced.
  std::size_t most_held = 32768;
  ShareSenderOptions sender;
};

class ShareFeed final : public BeaconSink {
 public:
  struct Events {
    // An attempt a server did not take: its display name and answer.
    std::function<void(const QString&, const ServerAnswer&)> failed;
    // After Finish: the last request in flight has settled (Done()).
    std::function<void()> done;
    // What holds the sharing back that is no server's answer, in words: a damaged row set
    // aside, a queue that cannot be written.
    std::function<void(const QString&)> trouble;
  };

  struct Opened {
    std::unique_ptr<ShareFeed> feed;
    QString error;  // why not, when feed is null
  };
  // Opens the queue in `queue_path` and shares with every server of `settings`, which must have
  // nothing missing. Events are called on the thread that opens the feed, which needs an event
  // loop; so does everything else of it.
  static Opened Open(const QString& queue_path, const ShareSettings& settings, ShareFeedOptions options = {});
  ~ShareFeed() override;
  ShareFeed(const ShareFeed&) = delete;
  ShareFeed& operator=(const ShareFeed&) = delete;

  void SetEvents(Events events) { events_ = std::move(events); }
  // Says `text` through Events::trouble on the owner's thread.
  void Trouble(const QString& text);

  // Before the first beacon: the beacons come from `recording`, whose bytes the points a sink is
  // told (Reached) count. They are staged as places in it once it is kept beside the queue, and
  // as copies when it cannot be (a recording on another file system).
  void KeepRecording(const QString& recording);

  void Add(std::int64_t number, const BeaconFrame& frame) override { AddReceived(number, frame, std::nullopt); }
  void AddReceived(std::int64_t number, const BeaconFrame& frame, std::optional<ReceptionTime> received) override;
  void Reached(const LoadPoint& point) override;

  // Commits what is held and sends it, and what the queue held before, as the servers take it.
  void Start();
  // Commits what is held; what waits goes on being sent. Done() tells when nothing waits that a
  // server would take now (one that failed waits its turn in a later run); the owner decides how
  // long to wait for that.
  void Finish();
  bool Done() const { return done_.load(); }

  // What was queued; complete after Finish.
  const ShareSink& Counts() const { return *sink_; }
  // The first failure to write the queue; nothing after it is queued.
  QString Error();
  ShareStatus Status();

 private:
  explicit ShareFeed(ShareFeedOptions options);
  void AskCommit(std::unique_lock<std::mutex>& lock, bool now);
  // Runs `work` on the feed's thread and waits for it.
  void OnFeedThread(const std::function<void()>& work);
  void CommitSoon(bool now);
  void Commit();                                                      // on the feed's thread
  void Attempted(const QString& server, const ServerAnswer& answer);  // on the feed's thread

  ShareFeedOptions options_;
  Events events_;
  QObject owner_;  // where the events are called
  QThread thread_;
  std::unique_ptr<QObject> feed_;  // lives on thread_
  // Made, used and destroyed on thread_.
  std::unique_ptr<ShareQueue> queue_;
  std::unique_ptr<ShareSink> sink_;
  std::unique_ptr<ShareSender> sender_;
  std::unique_ptr<QTimer> commit_timer_;
  std::unique_ptr<KeptRecording> kept_;
  QString queue_path_;
  bool finishing_ = false;

  struct Held {
    std::int64_t number;
    BeaconFrame frame;
    std::optional<ReceptionTime> received;
  };
  std::mutex held_mutex_;
  std::condition_variable held_taken_;
  std::vector<Held> held_;
  std::vector<Held> taken_;  // the feed thread's, while it queues them
  bool any_beacon_ = false;
  bool by_range_ = false;  // the beacons of a kept recording
  QString kept_name_;
  LoadPoint range_start_;
  std::int64_t range_beacons_ = 0;  // since range_start_
  std::vector<StagedRange> ranges_;
  std::vector<StagedRange> ranges_taken_;
  bool commit_asked_ = false;  // a commit is on its way for what is held
  bool commit_now_asked_ = false;
  std::atomic<bool> done_{true};
};

}  // namespace qib2
