#pragma once
// At most `per_minute` alerts of one channel in any 60 seconds, so that a channel flapping
// around a threshold cannot flood a chat room. A change beyond that is held, the latest one per
// channel replacing the one held before it, and goes out once the channel has room again, unless
// the channel is by then back in the state its last alert told (the room knows it already).
// Times come from the caller, so that the rule is the same whatever clock drives it.

#include <chrono>
#include <map>
#include <optional>
#include <vector>

#include "alert/limit_alert.h"

namespace qib2 {

class AlertRate {
 public:
  using Clock = std::chrono::steady_clock;

  explicit AlertRate(int per_minute) : per_minute_(per_minute) {}

  // The alert, when it may go now; nothing when it is held.
  std::optional<LimitAlert> Offer(const LimitAlert& alert, Clock::time_point now);
  // The held alerts that may go at `now`, in channel order; held ones that tell nothing new are
  // dropped.
  std::vector<LimitAlert> Due(Clock::time_point now);
  // When the next held alert may go; nothing when none is held.
  std::optional<Clock::time_point> NextDue() const;
  // Changes dropped so far: replaced by a later one while held, or telling nothing new.
  std::int64_t Dropped() const { return dropped_; }

 private:
  struct ChannelRate {
    std::vector<Clock::time_point> sent;  // within the last minute, oldest first
    std::optional<LimitAlert> held;
    LimitState told = LimitState::kOk;  // the state the last alert sent
  };
  bool HasRoom(ChannelRate& rate, Clock::time_point now) const;
  void Sent(ChannelRate& rate, const LimitAlert& alert, Clock::time_point now);

  int per_minute_;
  std::map<int, ChannelRate> channels_;
  std::int64_t dropped_ = 0;
};

}  // namespace qib2
