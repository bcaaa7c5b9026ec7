#include "ui/limit_notices.h"

namespace qib2::ui {

void LimitNotices::Restart(const LimitsTable& limits, std::int64_t next) {
  checker_.reset();
  reported_.assign(limits.size(), LimitState::kOk);
  if (!limits.empty()) checker_.emplace(limits);
  next_ = next;
}

void LimitNotices::Follow(const BeaconStore& store) {
  if (!checker_) {
    next_ = store.BeaconCount() + 1;
    return;
  }
  const std::size_t before = pending_.size();
  for (; next_ <= store.BeaconCount(); ++next_) {
    const BeaconCheck& check = checker_->Check(*store.Frame(next_));
    if (check.late) continue;
    for (std::size_t i = 0; i < check.channels.size(); ++i) {
      const ChannelCheck& channel = check.channels[i];
      const LimitState was = reported_[i];
      reported_[i] = channel.reported;
      if (channel.reported == was || !IsOutOfLimits(channel.reported)) continue;
      // The beacon that completes a run is in the run's state: its threshold is the one crossed.
      pending_.push_back({channel.channel, {channel.reported, channel.own.threshold}, channel.value, next_, check.fcpu_time});
      emit Raised(pending_.back());
    }
  }
  if (pending_.size() == before) return;
  emit Changed();
}

void LimitNotices::Acknowledge(std::size_t index) {
  if (index >= pending_.size()) return;
  pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(index));
  emit Changed();
}

void LimitNotices::AcknowledgeAll() {
  if (pending_.empty()) return;
  pending_.clear();
  emit Changed();
}

}  // namespace qib2::ui
