#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "beacon/channel_table.h"

namespace qib2 {

// One decoded beacon. Channel k = 4..148 lives in Value(k). A channel that cannot be converted
// (an LM20 field beyond the sensor's range, a NaN or infinite RSSI) holds "no value": it shows as
// empty text, an empty CSV field and no chart point.
struct BeaconRecord {
  std::int32_t FcpuTime = 0;
  std::int32_t PtbTime = 0;
  std::int32_t ResetCount = 0;
  std::array<double, kChannelCount - kFirstValueChannel + 1> values{};

  double Value(int k) const { return values[static_cast<std::size_t>(k - kFirstValueChannel)]; }
  double& Value(int k) { return values[static_cast<std::size_t>(k - kFirstValueChannel)]; }
};

inline constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();
// An infinite value is no value either: the decode never stores one, and a text or chart point
// cannot be made of it.
inline bool HasValue(double v) { return std::isfinite(v); }

}  // namespace qib2
