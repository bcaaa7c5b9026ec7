#pragma once
// The limits summary of every beacon in a store, worked out on every core. Persistence is per
// channel, so each part checks a group of channels over all the beacons: the parts' results are
// exactly those of one LimitSummary over the whole table.

#include <vector>

#include "beacon/limit_summary.h"
#include "store/beacon_store.h"

namespace qib2 {

// The channels of `limits` that left them over beacons 1..count of `store`, by channel. The
// store must not change until this returns.
std::vector<LimitViolation> ScanLimits(const BeaconStore& store, const LimitsTable& limits);

}  // namespace qib2
