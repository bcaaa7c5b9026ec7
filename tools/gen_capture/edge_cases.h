#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "gen_capture/beacon_layout.h"

namespace qib2::gen {

// Oddities a receiver really produces. The frame kinds are never beacons:
// each is too short, has the wrong letter case, is overlong and from another
// station, or follows junk, which makes the decoder skip it. The value kinds
// change fields of a real beacon, which stays a beacon.
enum class EdgeCase {
  kQibFrameOneShort,     // QIB2 frame of 244 positions
  kQibFrameCutAtSource,  // QIB2 frame that ends right after the source address
  kEmptyFrame,           // FEND FEND
  kOverlongFrame,        // another station's frame of 700 positions
  kLowerCaseSource,      // "qib2", 245 positions
  kJunkWithEscapes,      // stray FESC, TFEND, TFESC bytes, then a beacon-shaped frame
  kCountersAtLimit,      // beacon: #RX and #TX 2147483647
  kCountersPastLimit,    // beacon: #RX 2147483648, #TX 4294967295
  kLm20AtLimit,          // beacon: 10385 at 153
  kLm20PastLimit,        // beacon: 10386 at 153
};

struct ScheduledEdge {
  std::int64_t after_beacon;  // 1-based; value kinds change this beacon itself
  EdgeCase edge;
};

// Spreads the oddities evenly over a capture of `beacons` beacons, in
// ascending order. Empty when there are no beacons; with very few beacons
// several oddities share one.
std::vector<ScheduledEdge> MakeEdgeSchedule(std::int64_t beacons);

bool ChangesBeaconValues(EdgeCase edge);
void ApplyValueEdge(EdgeCase edge, BeaconFields& fields);

// What follows a beacon for a frame kind: raw bytes that stand outside any
// frame, then frames (as positions, to be KISS framed). An empty position run
// is the empty frame FEND FEND.
struct EdgeInsert {
  std::vector<std::uint8_t> junk;
  std::vector<std::vector<std::uint8_t>> frames;
};
EdgeInsert MakeFrameEdge(EdgeCase edge, const BeaconPositions& last_beacon);

// Terminal chatter ahead of the first frame, as a TNC switched into KISS
// mode leaves it; the frame after it is lost to the skip and not counted.
EdgeInsert MakeLeadingJunk(const BeaconPositions& first_frame);

}  // namespace qib2::gen
