#pragma once
// The test that picks the satellite's beacons out of every frame a capture holds.

#include <cstdint>

#include "frames/kiss.h"
#include "frames/kiss_deframer.h"

namespace qib2 {

inline constexpr std::uint8_t kKissCommandNotBeacon = 9;
inline constexpr char kBeaconCallsignWord[] = "QIB";

// A frame is a beacon when its command byte is not 9, its source callsign contains "QIB"
// (case matters), it ended on its closing FEND and it covers every position the decode reads:
// a shorter frame would be decoded partly from bytes an earlier frame left behind.
bool IsBeacon(const FrameBuf& frame_buf, const CutFrame& frame);

// What a frame is, for the tally of a load: the beacon test's answer with its reason.
enum class FrameKind : std::uint8_t {
  kBeacon,
  kOtherStation,  // no "QIB" in the source callsign
  kCommand9,      // the satellite's, sent with KISS command byte 9
  kTooShort,      // the satellite's, but ending before the last position the decode reads
};
FrameKind ClassifyFrame(const FrameBuf& frame_buf, const CutFrame& frame);

}  // namespace qib2
