#include "beacon/limits.h"

#include "beacon/beacon_record.h"

namespace qib2 {

const char* LimitStateName(LimitState s) {
  switch (s) {
    case LimitState::kOk: return "ok";
    case LimitState::kYellowLow: return "yellow low";
    case LimitState::kYellowHigh: return "yellow high";
    case LimitState::kRedLow: return "red low";
    case LimitState::kRedHigh: return "red high";
    case LimitState::kNoData: return "no value";
  }
  return "";
}

LimitVerdict Evaluate(double value, const ChannelLimits& limits) {
  if (!HasValue(value)) return {LimitState::kNoData, 0};
  if (limits.red_low && value <= *limits.red_low) return {LimitState::kRedLow, *limits.red_low};
  if (limits.red_high && value >= *limits.red_high) return {LimitState::kRedHigh, *limits.red_high};
  if (limits.yellow_low && value <= *limits.yellow_low) return {LimitState::kYellowLow, *limits.yellow_low};
  if (limits.yellow_high && value >= *limits.yellow_high) return {LimitState::kYellowHigh, *limits.yellow_high};
  return {};
}

double Excess(double value, LimitState state, const ChannelLimits& limits) {
  if (!IsOutOfLimits(state)) return 0;
  if (IsLow(state)) return (limits.yellow_low ? *limits.yellow_low : *limits.red_low) - value;
  return value - (limits.yellow_high ? *limits.yellow_high : *limits.red_high);
}

}  // namespace qib2
