#include "support/reference/field_readers.h"

#include <array>
#include <bit>
#include <cstring>
#include <limits>

namespace qib2 {
namespace {

constexpr std::int32_t kLoopCounterMax = std::numeric_limits<std::int16_t>::max();

// Copies the field into a scratch array indexed 1..width (element 0 unused), as the readers do,
// or fails when a byte lies outside the frame buffer.
template <int kWidth>
std::optional<std::array<std::uint8_t, 5>> CopyField(const FrameBuf& frame_buf, std::int16_t n) {
  std::array<std::uint8_t, 5> scratch{};
  for (int i = 0; i < kWidth; ++i) {
    const int pos = n + i;
    if (pos < 1 || pos > kFrameBufPositions) return std::nullopt;
    scratch[static_cast<std::size_t>(1 + i)] = frame_buf[static_cast<std::size_t>(pos)];
  }
  return scratch;
}

// The field through BytesToNumber, as every integer reader converts it. Each result type holds
// its field's whole range, so the conversion never fails.
template <typename Result, int kWidth, bool kUnsigned>
std::optional<Result> ReadInteger(const FrameBuf& frame_buf, std::int16_t n) {
  const auto scratch = CopyField<kWidth>(frame_buf, n);
  if (!scratch) return std::nullopt;
  return static_cast<Result>(BytesToNumber(*scratch, 1, kWidth, kUnsigned));
}

}  // namespace

double BytesToNumber(std::span<const std::uint8_t> bytes, std::int32_t start, std::int32_t end, bool is_unsigned,
                     const RangeMessageHook& on_range_message) {
  const auto upper_bound = static_cast<std::int64_t>(bytes.size()) - 1;
  std::int64_t last = end;
  if (last < 1) last = upper_bound;
  if (start > last || start < 0) {
    if (on_range_message) on_range_message(kRangeMessage);
    return -1;
  }
  if (start > upper_bound) return 0;
  if (start + std::int64_t{1} > kLoopCounterMax || last > kLoopCounterMax) return 0;
  if (last > upper_bound) return 0;  // the loop would run off the array before it ends

  double result = bytes[static_cast<std::size_t>(start)];
  double factor = 1;
  for (std::int64_t i = start + 1; i <= last; ++i) {
    factor = factor * 256;
    const std::uint8_t b = bytes[static_cast<std::size_t>(i)];
    if (i == last && b > 127 && !is_unsigned) {
      result = result + (b - 256) * factor;
    } else {
      result = result + b * factor;
    }
  }
  return result;
}

std::optional<std::int16_t> GetInt(const FrameBuf& frame_buf, std::int16_t n) {
  return ReadInteger<std::int16_t, 2, false>(frame_buf, n);
}

std::optional<std::int32_t> GetUInt(const FrameBuf& frame_buf, std::int16_t n) {
  return ReadInteger<std::int32_t, 2, true>(frame_buf, n);
}

std::optional<std::int32_t> GetLong(const FrameBuf& frame_buf, std::int16_t n) {
  return ReadInteger<std::int32_t, 4, false>(frame_buf, n);
}

std::optional<std::uint32_t> GetULong(const FrameBuf& frame_buf, std::int16_t n) {
  return ReadInteger<std::uint32_t, 4, true>(frame_buf, n);
}

float GetSingle(const FrameBuf& frame_buf, std::int16_t n) {
  std::array<std::uint8_t, 4> scratch{};
  for (int i = 0; i < 4; ++i) {
    const int pos = n + i;
    // A byte outside the buffer is skipped and its place stays 0.
    if (pos >= 1 && pos <= kFrameBufPositions) {
      scratch[static_cast<std::size_t>(i)] = frame_buf[static_cast<std::size_t>(pos)];
    }
  }
  std::uint32_t bits = 0;
  for (int i = 3; i >= 0; --i) bits = (bits << 8) | scratch[static_cast<std::size_t>(i)];
  return std::bit_cast<float>(bits);
}

}  // namespace qib2
