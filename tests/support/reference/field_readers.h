#pragma once
// Little-endian field readers over the frame buffer: the byte at the lowest position is the least
// significant. The integer readers rest on BytesToNumber, which takes a run of bytes of any length.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "frames/kiss.h"

namespace qib2 {

inline constexpr std::string_view kRangeMessage = "Start record can not be greater then End record...!";

// Shown when BytesToNumber gets a start past its end or below 0; the window turns it into a
// message box, the batch command and the tests into whatever they need. The core shows nothing.
using RangeMessageHook = std::function<void(std::string_view)>;

// `bytes` is indexed from 0 to its size - 1; its upper bound is size - 1. An end below 1 means
// the upper bound. Start past end or below 0: the hook hears the range message and the result
// is -1. An index outside the array (or beyond a 16-bit loop counter) gives 0 without a word.
// Only the byte at `end` carries the sign, and only when it is not also the start byte.
double BytesToNumber(std::span<const std::uint8_t> bytes, std::int32_t start, std::int32_t end, bool is_unsigned,
                     const RangeMessageHook& on_range_message = {});

// The readers take the position of the field's first byte. A field that reaches outside
// positions 1..512 has no value (nullopt); GetSingle instead reads such a byte as 0.
std::optional<std::int16_t> GetInt(const FrameBuf& frame_buf, std::int16_t n);
std::optional<std::int32_t> GetUInt(const FrameBuf& frame_buf, std::int16_t n);
std::optional<std::int32_t> GetLong(const FrameBuf& frame_buf, std::int16_t n);
// The satellite's 32-bit counters are unsigned: every field from 0 to 4294967295 is a value.
std::optional<std::uint32_t> GetULong(const FrameBuf& frame_buf, std::int16_t n);
float GetSingle(const FrameBuf& frame_buf, std::int16_t n);

}  // namespace qib2
