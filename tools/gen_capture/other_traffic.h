#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gen_capture/random_source.h"

namespace qib2::gen {

// Frames of other stations heard on the same frequency: APRS positions and
// status reports, chat, telemetry and binary payloads from random amateur
// callsigns. No source callsign ever contains "QIB"; a few frames are
// addressed to the satellite, with "QIB" in the destination only.
class OtherTraffic {
 public:
  explicit OtherTraffic(std::uint64_t seed);

  // Positions of the next frame, 20..300 of them.
  std::vector<std::uint8_t> NextFramePositions();

 private:
  std::string RandomCallsign();
  std::string RandomPayloadText(const std::string& own_call);
  std::string RandomWord();

  RandomSource random_;
};

// True when `callsign` must not be used for another station's source address.
bool LooksLikeSatellite(const std::string& callsign);

}  // namespace qib2::gen
