#include "beacon/limit_changes.h"

#include <utility>

namespace qib2 {

LimitChanges::LimitChanges(LimitsTable limits) : checker_(std::move(limits)) {
  reported_.assign(checker_.Limits().size(), LimitState::kOk);
}

const std::vector<LimitChange>& LimitChanges::Check(const BeaconFrame& frame) {
  changes_.clear();
  const BeaconCheck& check = checker_.Check(frame);
  for (std::size_t i = 0; i < check.channels.size(); ++i) {
    const ChannelCheck& c = check.channels[i];
    if (c.reported == reported_[i]) continue;
    // The reported state follows the value that completed the run: its own verdict names it.
    changes_.push_back({.channel = c.channel,
                        .from = reported_[i],
                        .to = c.reported,
                        .value = c.value,
                        .threshold = c.own.threshold,
                        .fcpu_time = check.fcpu_time});
    reported_[i] = c.reported;
  }
  return changes_;
}

}  // namespace qib2
