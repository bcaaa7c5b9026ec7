#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "gen_capture/ax25_ui_frame.h"

namespace qib2::gen {

// Positions count from 1: position 1 is the KISS command byte, 2..17 hold the
// AX.25 addresses, control and PID, and the beacon's information field fills
// positions 18..245. Index 0 of a BeaconPositions array is position 1.
inline constexpr std::size_t kBeaconLength = 245;
using BeaconPositions = std::array<std::uint8_t, kBeaconLength>;

// Raw field values of one beacon as the flight software puts them on the air.
// Multi-byte fields go out little-endian; signed 16-bit fields are kept here
// as their two's-complement bit patterns (see WordAt).
struct BeaconFields {
  std::array<std::uint8_t, 11> header{};      // positions 18..28: frame type and sequence, not telemetry
  std::int32_t fcpu_time = 0;                 // 29: seconds since 1970
  std::int32_t ptb_time = 0;                  // 33: seconds since the PTB booted
  std::int32_t reset_count = 0;               // 37
  std::array<std::uint16_t, 30> words_41{};   // 41, 43, ..., 99
  float uhf_rssi = 0.0F;                      // 101: dBm
  std::uint16_t queue_status = 0;             // 105
  std::uint32_t rx_count = 0;                 // 107
  std::uint32_t tx_count = 0;                 // 111
  std::uint16_t command_queue = 0;            // 115
  std::array<std::uint16_t, 39> words_117{};  // 117, 119, ..., 193
  std::array<std::uint8_t, 3> status_bits{};  // 195..197
  std::array<std::uint8_t, 48> bytes_198{};   // 198..245
};

// The 16-bit field whose first byte is at `position` (41..99 or 117..193, odd).
// Throws std::out_of_range for any other position.
std::uint16_t& WordAt(BeaconFields& fields, int position);
void SetInt16At(BeaconFields& fields, int position, std::int16_t value);
// The single byte at `position` (195..245). Throws std::out_of_range otherwise.
std::uint8_t& ByteAt(BeaconFields& fields, int position);

// The address every real beacon carries: port 0, TELEM <- QIB2-1.
FrameAddress BeaconAddress();

BeaconPositions MakeBeaconPositions(const BeaconFields& fields, const FrameAddress& address = BeaconAddress());

// A beacon with plausible values throughout (the first beacon of seed 1),
// a starting point for fixtures that change a few fields.
BeaconFields NominalBeaconFields();

// Little-endian stores at a 1-based position of a run of positions, for
// fixtures that poke single fields. Throw std::out_of_range past the end.
void PutU16(std::span<std::uint8_t> positions, int position, std::uint16_t value);
void PutU32(std::span<std::uint8_t> positions, int position, std::uint32_t value);
void PutF32(std::span<std::uint8_t> positions, int position, float value);

}  // namespace qib2::gen
