#pragma once
// A whole load's limits at a glance: for every channel that left its limits, the first and the
// last beacon out, how many were out, the worst value and whether a red limit was crossed. A
// beacon sink, so that a capture's load and an archive's read fill it alike.
//
// A beacon counts for a channel when its own value is out of limits and the channel's reported
// state is out of limits too: with a persistence above 1, the count starts at the beacon that
// completes the run and leaves out values the persistence holds back. With persistence 1 every
// beacon counts on its own value, a late one too.

#include <cstdint>
#include <vector>

#include "beacon/beacon_sink.h"
#include "beacon/limit_checker.h"

namespace qib2 {

struct LimitViolation {
  int channel = 0;
  std::int64_t first_beacon = 0;  // beacon numbers of the load, from 1
  std::int32_t first_fcpu_time = 0;
  std::int64_t last_beacon = 0;
  std::int32_t last_fcpu_time = 0;
  std::int64_t count = 0;
  double worst_value = 0;  // the value furthest beyond its threshold; the first of equals
  LimitVerdict worst;      // its state and the threshold it crossed
  bool red = false;        // some counted beacon crossed a red limit
};

class LimitSummary final : public BeaconSink {
 public:
  explicit LimitSummary(LimitsTable limits);

  void Add(std::int64_t number, const BeaconFrame& frame) override;
  // The same for a beacon already decoded (the window's store).
  void Add(std::int64_t number, const BeaconRecord& record);

  // The channels that left their limits, by channel.
  std::vector<LimitViolation> Violations() const;
  bool RedCrossed() const;
  std::int64_t Beacons() const { return beacons_; }
  std::int64_t LateBeacons() const { return late_; }
  const LimitsTable& Limits() const { return checker_.Limits(); }

 private:
  void Count(std::int64_t number, const BeaconCheck& check);

  LimitChecker checker_;
  std::vector<LimitViolation> entries_;  // parallel to the limits; count 0 while none
  std::vector<double> worst_excess_;
  std::int64_t beacons_ = 0;
  std::int64_t late_ = 0;
};

}  // namespace qib2
