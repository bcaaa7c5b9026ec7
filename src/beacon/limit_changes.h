#pragma once
// The changes of the reported states that the limits checker finds, beacon by beacon: a channel
// entering yellow or red, moving between them, or coming back to ok, after its persistence. A
// late beacon changes nothing (the checker leaves reported states alone for it).

#include <cstdint>
#include <vector>

#include "beacon/limit_checker.h"

namespace qib2 {

struct LimitChange {
  int channel = 0;
  LimitState from = LimitState::kOk;
  LimitState to = LimitState::kOk;
  double value = 0;      // the value of the beacon that made the change
  double threshold = 0;  // the threshold `to` crossed; 0 when `to` is ok
  std::int32_t fcpu_time = 0;
};

class LimitChanges {
 public:
  explicit LimitChanges(LimitsTable limits);

  // The changes this beacon made, in the order of the limits' channels; valid until the next call.
  const std::vector<LimitChange>& Check(const BeaconFrame& frame);

  const LimitsTable& Limits() const { return checker_.Limits(); }

 private:
  LimitChecker checker_;
  std::vector<LimitState> reported_;  // parallel to the checker's limits
  std::vector<LimitChange> changes_;
};

}  // namespace qib2
