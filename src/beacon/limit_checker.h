#pragma once
// Every beacon checked against the limits: each channel's own state, and the state reported
// after persistence. A reported state changes only after `persistence` beacons in a row in one
// new state. A late beacon (its FCPU time before the newest one seen) and a channel without a
// value get their own state but leave the reported state and the runs toward a new one alone.

#include <cstdint>
#include <optional>
#include <vector>

#include "beacon/beacon_frame.h"
#include "beacon/beacon_record.h"
#include "beacon/decode.h"
#include "beacon/limits.h"

namespace qib2 {

struct ChannelCheck {
  int channel = 0;
  double value = 0;                       // kNoValue when the channel has none
  LimitVerdict own;                       // this beacon's value against the thresholds
  LimitState reported = LimitState::kOk;  // after persistence, this beacon included
};

struct BeaconCheck {
  std::int32_t fcpu_time = 0;
  bool late = false;
  std::vector<ChannelCheck> channels;  // one per channel of the limits, in their order
};

class LimitChecker {
 public:
  explicit LimitChecker(LimitsTable limits);

  // The check of the next beacon, valid until the next call. The frame decodes only the
  // channels that have limits.
  const BeaconCheck& Check(const BeaconFrame& frame);
  const BeaconCheck& Check(const BeaconRecord& record);

  const LimitsTable& Limits() const { return limits_; }

 private:
  struct Run {
    LimitState reported = LimitState::kOk;
    LimitState candidate = LimitState::kOk;
    int length = 0;  // beacons in a row in `candidate`
  };
  void Persist(std::int32_t fcpu_time);

  LimitsTable limits_;
  std::vector<ChannelDecoder> decoders_;
  std::vector<Run> runs_;
  std::optional<std::int32_t> newest_;
  BeaconCheck check_;
};

}  // namespace qib2
