// The reference field readers on a frame buffer of any content at any position, BytesToNumber on
// any byte array with any start, end and sign flag, and the fast decode held to the readers: for
// any frame bytes, every channel DecodeBeacon fills (from a frame buffer or from stored bytes) and
// every ChannelDecoderFor(k) gives is, bit for bit, the reader's field put through the channel
// table's formula. The byte array is a heap copy of exactly its size, so a read one past its end
// is an AddressSanitizer finding.

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "beacon/beacon_frame.h"
#include "beacon/channel_table.h"
#include "beacon/decode.h"
#include "frames/kiss.h"
#include "fuzz_support.h"
#include "support/reference/field_readers.h"

namespace qib2::fuzz {
namespace {

// The little-endian value of the field, or nothing when a byte lies outside positions 1..512.
std::optional<std::uint32_t> FieldBits(const FrameBuf& buf, std::int16_t n, int width) {
  std::uint32_t bits = 0;
  for (int i = width - 1; i >= 0; --i) {
    const int pos = n + i;
    if (pos < 1 || pos > kFrameBufPositions) return std::nullopt;
    bits = bits << 8 | buf[static_cast<std::size_t>(pos)];
  }
  return bits;
}

void CheckReaders(const FrameBuf& buf, std::int16_t n) {
  const auto where = [&] { return "position " + std::to_string(n); };
  const auto b16 = FieldBits(buf, n, 2);
  const auto b32 = FieldBits(buf, n, 4);
  const auto i16 = GetInt(buf, n);
  const auto u16 = GetUInt(buf, n);
  const auto i32 = GetLong(buf, n);
  const auto u32 = GetULong(buf, n);
  Require(i16.has_value() == b16.has_value() && u16.has_value() == b16.has_value(),
          "a 16-bit field has a value exactly when it lies inside the buffer", where);
  Require(i32.has_value() == b32.has_value() && u32.has_value() == b32.has_value(),
          "a 32-bit field has a value exactly when it lies inside the buffer", where);
  if (b16) {
    Require(*i16 == static_cast<std::int16_t>(*b16), "GetInt reads a little-endian int16", where);
    Require(*u16 == static_cast<std::int32_t>(*b16), "GetUInt reads a little-endian uint16", where);
  }
  if (b32) {
    Require(*i32 == static_cast<std::int32_t>(*b32), "GetLong reads a little-endian int32", where);
    Require(*u32 == *b32, "GetULong reads a little-endian uint32", where);
  }
  // GetSingle reads a byte outside the buffer as 0 and never fails.
  std::uint32_t single_bits = 0;
  for (int i = 3; i >= 0; --i) {
    const int pos = n + i;
    const std::uint8_t b = pos >= 1 && pos <= kFrameBufPositions ? buf[static_cast<std::size_t>(pos)] : 0;
    single_bits = single_bits << 8 | b;
  }
  Require(std::bit_cast<std::uint32_t>(GetSingle(buf, n)) == single_bits, "GetSingle keeps the bits", where);
}

void CheckBytesToNumber(const std::vector<std::uint8_t>& bytes, std::int32_t start, std::int32_t end, bool is_unsigned) {
  int messages = 0;
  const double result = BytesToNumber(bytes, start, end, is_unsigned, [&](std::string_view text) {
    ++messages;
    Require(text == kRangeMessage, "the range message is the fixed text");
  });
  const auto where = [&] {
    return "size " + std::to_string(bytes.size()) + " start " + std::to_string(start) + " end " + std::to_string(end);
  };
  const std::int64_t upper = static_cast<std::int64_t>(bytes.size()) - 1;
  const std::int64_t last = end < 1 ? upper : end;
  if (start > last || start < 0) {
    Require(result == -1 && messages == 1, "start past end or below 0: the message and -1", where);
    return;
  }
  Require(messages == 0, "no message for an ordered range", where);
  if (last > upper || last > 32767 || start + std::int64_t{1} > 32767) {
    Require(result == 0, "a range outside the array or the loop counter gives 0", where);
    return;
  }
  if (last - start < 7) {
    // Up to seven bytes the value is exact in a double: only the end byte carries the sign.
    std::int64_t expected = 0;
    for (std::int64_t i = last; i >= start; --i) expected = expected * 256 + bytes[static_cast<std::size_t>(i)];
    if (!is_unsigned && last > start && bytes[static_cast<std::size_t>(last)] > 127) {
      expected -= std::int64_t{256} << (8 * (last - start));
    }
    Require(result == static_cast<double>(expected), "BytesToNumber is the little-endian value", where);
  }
}

// Channel k's field as the readers give it, as a double: GetLong, GetULong, GetUInt, GetInt,
// GetSingle, one byte through BytesToNumber, and a bit counted out of that byte's value.
double ReferenceField(const FrameBuf& buf, const Field& field) {
  const std::int16_t pos = field.pos;
  const auto where = [&] { return "field at position " + std::to_string(pos); };
  switch (field.kind) {
    case FieldKind::kInt32: {
      const auto v = GetLong(buf, pos);
      Require(v.has_value(), "every field of the table lies inside the buffer", where);
      return *v;
    }
    case FieldKind::kUInt32: {
      const auto v = GetULong(buf, pos);
      Require(v.has_value(), "every field of the table lies inside the buffer", where);
      return *v;
    }
    case FieldKind::kUInt16: {
      const auto v = GetUInt(buf, pos);
      Require(v.has_value(), "every field of the table lies inside the buffer", where);
      return *v;
    }
    case FieldKind::kInt16: {
      const auto v = GetInt(buf, pos);
      Require(v.has_value(), "every field of the table lies inside the buffer", where);
      return *v;
    }
    case FieldKind::kFloat32: return static_cast<double>(GetSingle(buf, pos));
    case FieldKind::kByte:
    case FieldKind::kBit: {
      const double byte = BytesToNumber(std::span(buf).subspan(static_cast<std::size_t>(pos), 1), 0, 0, true);
      if (field.kind == FieldKind::kByte) return byte;
      return std::fmod(std::floor(byte / std::exp2(field.bit)), 2.0);
    }
  }
  Fail("a field of a kind the reference does not know", where());
}

// The channel's engineering value by the table: the formula on the reader's field, and no value
// where the result is not finite.
double ReferenceValue(const FrameBuf& buf, int k) {
  const Channel& channel = ChannelAt(k);
  const double value = channel.formula(ReferenceField(buf, channel.field));
  return std::isfinite(value) ? value : kNoValue;
}

bool SameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

std::string ValueText(int k, double fast, double reference) {
  char text[160];
  std::snprintf(text, sizeof text, "channel %d: decode %.17g (%016llx), reference %.17g (%016llx)", k, fast,
                static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(fast)), reference,
                static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(reference)));
  return text;
}

void CheckDecode(const FrameBuf& buf) {
  BeaconFrame frame;
  CopyBeaconFrame(buf, frame);
  // Filled with a pattern first: the decode must write every channel, keeping nothing it found.
  BeaconRecord from_buffer;
  BeaconRecord from_frame;
  std::memset(static_cast<void*>(&from_buffer), 0xA5, sizeof from_buffer);
  std::memset(static_cast<void*>(&from_frame), 0x5A, sizeof from_frame);
  DecodeBeacon(buf, from_buffer);
  DecodeBeacon(frame, from_frame);

  const std::int32_t fcpu = *GetLong(buf, ChannelAt(1).field.pos);
  Require(from_buffer.FcpuTime == fcpu && from_frame.FcpuTime == fcpu && DecodeFcpuTime(frame) == fcpu,
          "the FCPU clock is GetLong of its field");
  const std::int32_t ptb = *GetLong(buf, ChannelAt(2).field.pos);
  Require(from_buffer.PtbTime == ptb && from_frame.PtbTime == ptb, "the PTB clock is GetLong of its field");
  const std::int32_t resets = *GetLong(buf, ChannelAt(3).field.pos);
  Require(from_buffer.ResetCount == resets && from_frame.ResetCount == resets, "the reset count is GetLong of its field");
  for (const int k : {-1, 0, 1, 2, 3, kChannelCount + 1}) {
    Require(ChannelDecoderFor(k) == nullptr, "no channel decoder outside channels 4..148",
            [&] { return "channel " + std::to_string(k); });
  }
  for (int k = kFirstValueChannel; k <= kChannelCount; ++k) {
    const double reference = ReferenceValue(buf, k);
    Require(SameBits(from_buffer.Value(k), reference), "DecodeBeacon of a frame buffer is the readers' value",
            [&] { return ValueText(k, from_buffer.Value(k), reference); });
    Require(SameBits(from_frame.Value(k), reference), "DecodeBeacon of stored bytes is the readers' value",
            [&] { return ValueText(k, from_frame.Value(k), reference); });
    const ChannelDecoder one = ChannelDecoderFor(k);
    Require(one != nullptr, "every channel 4..148 has a decoder", [&] { return "channel " + std::to_string(k); });
    Require(SameBits(one(frame), reference), "ChannelDecoderFor(k) is the readers' value",
            [&] { return ValueText(k, one(frame), reference); });
  }
}

}  // namespace
}  // namespace qib2::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qib2;
  using namespace qib2::fuzz;
  InputReader in({data, size});
  const auto position = in.Take<std::int16_t>();
  const auto start = in.Take<std::int32_t>();
  const auto end = in.Take<std::int32_t>();
  const bool is_unsigned = (in.Take<std::uint8_t>() & 1) != 0;
  const std::vector<std::uint8_t> bytes(in.Rest().begin(), in.Rest().end());

  FrameBuf buf{};
  for (std::size_t i = 0; i < bytes.size() && i < kFrameBufPositions; ++i) buf[i + 1] = bytes[i];
  CheckReaders(buf, position);
  // The edges of the buffer, whatever the input asked for.
  for (const std::int16_t edge : {std::int16_t{-32768}, std::int16_t{-3}, std::int16_t{0}, std::int16_t{1}, std::int16_t{509},
                                  std::int16_t{511}, std::int16_t{512}, std::int16_t{32767}}) {
    CheckReaders(buf, edge);
  }
  CheckBytesToNumber(bytes, start, end, is_unsigned);
  CheckDecode(buf);
  return 0;
}
