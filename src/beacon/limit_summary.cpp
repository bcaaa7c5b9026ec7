#include "beacon/limit_summary.h"

#include <algorithm>
#include <utility>

namespace qib2 {

LimitSummary::LimitSummary(LimitsTable limits) : checker_(std::move(limits)) {
  entries_.resize(checker_.Limits().size());
  worst_excess_.resize(checker_.Limits().size());
  for (std::size_t i = 0; i < entries_.size(); ++i) entries_[i].channel = checker_.Limits()[i].channel;
}

void LimitSummary::Add(std::int64_t number, const BeaconFrame& frame) { Count(number, checker_.Check(frame)); }

void LimitSummary::Add(std::int64_t number, const BeaconRecord& record) { Count(number, checker_.Check(record)); }

void LimitSummary::Count(std::int64_t number, const BeaconCheck& check) {
  ++beacons_;
  if (check.late) ++late_;
  const LimitsTable& limits = checker_.Limits();
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const ChannelCheck& c = check.channels[i];
    if (!IsOutOfLimits(c.own.state)) continue;
    const bool on_its_own = limits[i].persistence == 1;
    if (!on_its_own && !IsOutOfLimits(c.reported)) continue;
    LimitViolation& v = entries_[i];
    const double excess = Excess(c.value, c.own.state, limits[i]);
    if (v.count == 0) {
      v.first_beacon = number;
      v.first_fcpu_time = check.fcpu_time;
    }
    if (v.count == 0 || excess > worst_excess_[i]) {
      worst_excess_[i] = excess;
      v.worst_value = c.value;
      v.worst = c.own;
    }
    v.last_beacon = number;
    v.last_fcpu_time = check.fcpu_time;
    ++v.count;
    if (IsRed(c.own.state) && (on_its_own || IsRed(c.reported))) v.red = true;
  }
}

std::vector<LimitViolation> LimitSummary::Violations() const {
  std::vector<LimitViolation> out;
  std::copy_if(entries_.begin(), entries_.end(), std::back_inserter(out), [](const LimitViolation& v) { return v.count > 0; });
  return out;
}

bool LimitSummary::RedCrossed() const {
  return std::any_of(entries_.begin(), entries_.end(), [](const LimitViolation& v) { return v.red; });
}

}  // namespace qib2
