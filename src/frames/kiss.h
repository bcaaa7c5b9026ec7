#pragma once
// KISS framing bytes and the frame buffer that a cut fills.

#include <array>
#include <cstdint>

namespace qib2 {

inline constexpr std::uint8_t kFend = 0xC0;   // frame delimiter (192)
inline constexpr std::uint8_t kFesc = 0xDB;   // escape (219): the next byte stands for FEND or FESC
inline constexpr std::uint8_t kTfend = 0xDC;  // after FESC: a data byte 192
inline constexpr std::uint8_t kTfesc = 0xDD;  // after FESC: a data byte 219

inline constexpr int kFrameBufPositions = 512;

// Positions count from 1; position 1 is the KISS command byte and the AX.25 frame starts at
// position 2. Element 0 exists only so that a position indexes the array directly; it is never
// written. The buffer is never cleared: a short frame leaves an earlier frame's bytes behind it.
using FrameBuf = std::array<std::uint8_t, kFrameBufPositions + 1>;

}  // namespace qib2
