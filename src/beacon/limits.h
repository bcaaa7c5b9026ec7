#pragma once
// Limits of a telemetry channel: up to four thresholds and a persistence. A value at or below a
// low threshold, or at or above a high one, is in that threshold's state; red wins over yellow.

#include <cstdint>
#include <optional>
#include <vector>

namespace qib2 {

enum class LimitState : std::uint8_t { kOk, kYellowLow, kYellowHigh, kRedLow, kRedHigh, kNoData };

constexpr bool IsOutOfLimits(LimitState s) { return s != LimitState::kOk && s != LimitState::kNoData; }
constexpr bool IsRed(LimitState s) { return s == LimitState::kRedLow || s == LimitState::kRedHigh; }
constexpr bool IsLow(LimitState s) { return s == LimitState::kYellowLow || s == LimitState::kRedLow; }

// "ok", "yellow low", "red high", "no value".
const char* LimitStateName(LimitState s);

struct ChannelLimits {
  int channel = 0;  // 4..148
  std::optional<double> red_low;
  std::optional<double> yellow_low;
  std::optional<double> yellow_high;
  std::optional<double> red_high;
  int persistence = 1;  // beacons in a row in a new state before the reported state changes
};

// Channels in ascending order, each at most once.
using LimitsTable = std::vector<ChannelLimits>;

struct LimitVerdict {
  LimitState state = LimitState::kOk;
  double threshold = 0;  // the threshold crossed; 0 when ok or no value
};

// The state of one value. A channel without a value is kNoData: neither in nor out of limits.
LimitVerdict Evaluate(double value, const ChannelLimits& limits);

// How far `value` lies beyond the first threshold on its side (yellow when there is one, else
// red), so that yellow and red excursions of one channel compare on one scale. 0 when ok.
double Excess(double value, LimitState state, const ChannelLimits& limits);

}  // namespace qib2
