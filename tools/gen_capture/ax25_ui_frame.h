#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qib2::gen {

inline constexpr std::uint8_t kUiControl = 0x03;
inline constexpr std::uint8_t kNoLayer3Pid = 0xF0;
// Command byte, destination, source, control and PID: the information field
// of a frame without digipeaters starts at position 18.
inline constexpr std::size_t kUiHeaderLength = 17;

struct Station {
  std::string callsign;   // up to six characters, padded with blanks on the air
  std::uint8_t ssid = 0;  // 0..15
};

struct FrameAddress {
  std::uint8_t kiss_command = 0;  // 0 = data frame on KISS port 0
  Station destination{"TELEM", 0};
  Station source{"QIB2", 1};
};

// Appends one seven-byte address field; `last` sets the address-extension bit
// that ends the address list. Throws std::invalid_argument for a callsign
// longer than six characters.
void AppendAddress(std::vector<std::uint8_t>& out, const Station& station, bool is_destination, bool last);

// Positions of a UI frame: command byte, addresses (digipeaters after the
// source), control, PID, information field.
std::vector<std::uint8_t> MakeUiFramePositions(const FrameAddress& address, std::span<const Station> path,
                                               std::span<const std::uint8_t> info);

}  // namespace qib2::gen
