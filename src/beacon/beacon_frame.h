#pragma once
// A beacon as the decode reads it: frame buffer positions 1..245, copied as the frame buffer held
// them when the beacon test passed. The store keeps these bytes and decodes them when a record
// is shown, charted, reported or exported, so every text is made from the very bytes received.

#include <array>
#include <cstdint>
#include <cstring>

#include "frames/kiss.h"

namespace qib2 {

// The last channel field ends at position 245; a frame shorter than that is no beacon.
inline constexpr int kBeaconLength = 245;

// Element i holds position i + 1: element 0 is the KISS command byte.
using BeaconFrame = std::array<std::uint8_t, kBeaconLength>;

inline void CopyBeaconFrame(const FrameBuf& frame_buf, BeaconFrame& frame) {
  std::memcpy(frame.data(), frame_buf.data() + 1, frame.size());
}

}  // namespace qib2
