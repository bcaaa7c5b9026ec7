#include "share/share_feed.h"

namespace qib2 {

ShareFeed::ShareFeed(ShareQueue& queue, const ShareSettings& settings, ShareFeedOptions options)
    : queue_(queue), options_(options), sink_(queue, settings), sender_(queue, settings, options.sender) {
  commit_timer_.setSingleShot(true);
  commit_timer_.setInterval(options_.commit_every);
  QObject::connect(&commit_timer_, &QTimer::timeout, [this] { Commit(); });
}

void ShareFeed::AddReceived(std::int64_t number, const BeaconFrame& frame, std::optional<ReceptionTime> received) {
  if (finished_) {
    sink_.AddReceived(number, frame, received);
    return;
  }
  held_.push_back({number, frame, received});
  if (held_.size() >= options_.most_held) {
    Commit();
  } else if (!commit_timer_.isActive()) {
    commit_timer_.start();
  }
}

void ShareFeed::Start() {
  Commit();
  sender_.Kick();
}

void ShareFeed::Finish() {
  Commit();
  finished_ = true;
  sender_.StopStarting();
}

void ShareFeed::Commit() {
  commit_timer_.stop();
  if (held_.empty()) return;
  // One transaction for all held: a failed one leaves the sink's error, and the beacons are in
  // the recording.
  if (queue_.BeginBatch()) {
    for (const Held& held : held_) sink_.AddReceived(held.number, held.frame, held.received);
    if (!queue_.CommitBatch() && sink_.Error().isEmpty()) sink_.Fail(queue_.LastError());
  } else if (sink_.Error().isEmpty()) {
    sink_.Fail(queue_.LastError());
  }
  held_.clear();
  // Only committed rows are ever due: the sender looks for them now.
  sender_.Kick();
}

}  // namespace qib2
