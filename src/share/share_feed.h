#pragma once
// Shares a live reception's beacons while it goes on: each beacon is queued with the time the
// reception gave it, the time its recording holds, and sent by a sender on the same event loop.
//
// Beacons are held in memory for a moment and committed together, each before its first attempt:
// syncing the disk once per beacon would cost a fast reception half its rate. One lost with the
// program in that moment is still in the recording, and `qib2-decode --share RECORDING` queues it
// with that same time, never twice.

#include <QTimer>
#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "beacon/beacon_sink.h"
#include "share/share_queue.h"
#include "share/share_sender.h"
#include "share/share_settings.h"
#include "share/share_sink.h"

namespace qib2 {

struct ShareFeedOptions {
  std::chrono::milliseconds commit_every{100};
  // Held beacons beyond which they are committed at once: a bound on memory at any rate.
  std::size_t most_held = 4096;
  ShareSenderOptions sender;
};

class ShareFeed final : public BeaconSink {
 public:
  // Shares with every server of `settings`, which must have nothing missing.
  ShareFeed(ShareQueue& queue, const ShareSettings& settings, ShareFeedOptions options = {});

  void Add(std::int64_t number, const BeaconFrame& frame) override { AddReceived(number, frame, std::nullopt); }
  void AddReceived(std::int64_t number, const BeaconFrame& frame, std::optional<ReceptionTime> received) override;

  // Commits what is held and sends it, and what the queue held before, as the servers take it.
  void Start();
  // Commits what is held and starts no more requests; those in flight still settle. Done() tells
  // when they have.
  void Finish();
  bool Done() const { return sender_.Idle(); }

  ShareSender& Sender() { return sender_; }
  const ShareSink& Counts() const { return sink_; }
  // The first failure to write the queue; nothing after it is queued.
  const QString& Error() const { return sink_.Error(); }

 private:
  void Commit();

  ShareQueue& queue_;
  ShareFeedOptions options_;
  ShareSink sink_;
  ShareSender sender_;
  QTimer commit_timer_;
  struct Held {
    std::int64_t number;
    BeaconFrame frame;
    std::optional<ReceptionTime> received;
  };
  std::vector<Held> held_;
  bool finished_ = false;
};

}  // namespace qib2
