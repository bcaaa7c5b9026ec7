/*
 * Keeps a sliding window of send times per channel. Offer lets an alert through or parks it as the
 * channel's one held alert; the caller asks NextDue when to come back and calls Due then to
 * release it. Both record what goes out through Sent, whose `told` state decides in Due whether a
 * held alert still says something new.
 */
#include "alert/alert_rate.h"

#include <algorithm>

namespace qib2 {
namespace {
constexpr auto kWindow = std::chrono::minutes(1);
}  // namespace

bool AlertRate::HasRoom(ChannelRate& rate, Clock::time_point now) const {
  // A send exactly 60 s old leaves the window, so Due called at the very time NextDue gave finds
  // room.
  std::erase_if(rate.sent, [now](Clock::time_point t) { return now - t >= kWindow; });
  return static_cast<int>(rate.sent.size()) < per_minute_;
}

void AlertRate::Sent(ChannelRate& rate, const LimitAlert& alert, Clock::time_point now) {
  rate.sent.push_back(now);
  rate.told = alert.change.to;
}

std::optional<LimitAlert> AlertRate::Offer(const LimitAlert& alert, Clock::time_point now) {
  ChannelRate& rate = channels_[alert.change.channel];
  // While one alert is held, a newer one takes its place even if there is room by now, and goes
  // out through Due.
  if (!rate.held && HasRoom(rate, now)) {
    Sent(rate, alert, now);
    return alert;
  }
  if (rate.held) ++dropped_;
  rate.held = alert;
  return std::nullopt;
}

std::vector<LimitAlert> AlertRate::Due(Clock::time_point now) {
  std::vector<LimitAlert> due;
  for (auto& [channel, rate] : channels_) {
    if (!rate.held || !HasRoom(rate, now)) continue;
    if (rate.held->change.to == rate.told) {
      ++dropped_;
    } else {
      Sent(rate, *rate.held, now);
      due.push_back(*rate.held);
    }
    rate.held.reset();
  }
  return due;
}

std::optional<AlertRate::Clock::time_point> AlertRate::NextDue() const {
  std::optional<Clock::time_point> next;
  for (const auto& [channel, rate] : channels_) {
    // With a limit of 0 an alert is held though nothing was ever sent, and front() needs an entry.
    if (!rate.held || rate.sent.empty()) continue;
    // Room comes when the oldest of the minute's alerts leaves the window.
    const Clock::time_point at = rate.sent.front() + kWindow;
    if (!next || at < *next) next = at;
  }
  return next;
}

}  // namespace qib2
