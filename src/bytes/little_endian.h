#pragma once
// Multi-byte fields as the satellite sends them: the byte at the lowest position is the least
// significant. A signed field is the two's-complement reading of the same bytes.

#include <cstdint>

namespace qib2 {

constexpr std::uint16_t LittleEndian16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

constexpr std::uint32_t LittleEndian32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 | static_cast<std::uint32_t>(p[2]) << 16 |
         static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace qib2
