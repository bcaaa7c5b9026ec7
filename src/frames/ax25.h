#pragma once
// AX.25 source address decoding.
//
// Frame buffer positions (position 1 is the KISS command byte):
//   1      KISS command byte
//   2..8   destination address (not examined)
//   9..14  source callsign, six characters, each shifted left one bit
//   15     source SSID byte:  bit 7 C/R | 6 5 reserved | 4 3 2 1 SSID | 0 address extension

#include <cstdint>
#include <string>

#include "frames/kiss.h"

namespace qib2 {

inline constexpr int kSourceCallsignFirst = 9;
inline constexpr int kSourceCallsignLast = 14;
inline constexpr int kSourceSsidPos = 15;
inline constexpr std::uint8_t kSsidMask = 0x1E;  // bits 1..4

std::uint8_t ShiftRightOne(std::uint8_t b);
std::uint8_t ShiftRightN(std::uint8_t b, std::int16_t n);

// The six decoded characters trimmed of blanks at both ends, then "-SSID" when the SSID is not 0.
std::string SourceCallsign(const FrameBuf& frame_buf);

}  // namespace qib2
