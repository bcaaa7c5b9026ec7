#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace qib2::gen {

inline constexpr std::uint8_t kFend = 0xC0;
inline constexpr std::uint8_t kFesc = 0xDB;
inline constexpr std::uint8_t kTfend = 0xDC;
inline constexpr std::uint8_t kTfesc = 0xDD;

// Appends FEND, the escaped positions, FEND. Every frame gets an opening FEND
// of its own: the decoder skips a frame whose opening FEND is the closing FEND
// of the frame before it.
void AppendKissFrame(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> positions);

std::vector<std::uint8_t> FrameWithKiss(std::span<const std::uint8_t> positions);

}  // namespace qib2::gen
