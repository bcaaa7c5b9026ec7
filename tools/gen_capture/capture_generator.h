#pragma once

#include <cstdint>
#include <ostream>

#include "gen_capture/ax25_ui_frame.h"
#include "gen_capture/beacon_layout.h"
#include "gen_capture/kiss_framing.h"

namespace qib2::gen {

struct GenOptions {
  std::uint64_t seed = 1;
  std::int64_t beacons = 100;   // satellite beacons to write
  double other_fraction = 0.2;  // share of all frames that come from other stations, 0 .. <1
  double cmd9_fraction = 0.01;  // share of satellite frames sent with KISS command byte 9, 0 .. <1
  bool edge_cases = false;      // add the oddities of edge_cases.h
};

struct GenStats {
  std::int64_t beacons = 0;  // frames the decoder takes for beacons, exactly
  std::int64_t other_frames = 0;
  std::int64_t cmd9_frames = 0;
  std::int64_t edge_frames = 0;  // odd frames, and frames lost to junk before them; never beacons
  std::int64_t bytes = 0;
};

// Writes a capture to `out` as it goes, in constant memory. The same options
// give the same bytes on every platform. The capture ends with the closing
// FEND of the last beacon, unless an oddity follows it in a very short one.
// Throws std::invalid_argument for options out of range and
// std::runtime_error when `out` fails.
GenStats GenerateCapture(const GenOptions& options, std::ostream& out);

}  // namespace qib2::gen
