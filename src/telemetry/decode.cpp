#include "telemetry/decode.h"

#include <bit>
#include <cmath>
#include <utility>

namespace qib2 {

namespace {

constexpr int FieldWidth(FieldKind kind) {
  switch (kind) {
    case FieldKind::kInt32:
    case FieldKind::kUInt32:
    case FieldKind::kFloat32: return 4;
    case FieldKind::kUInt16:
    case FieldKind::kInt16: return 2;
    case FieldKind::kByte:
    case FieldKind::kBit: return 1;
  }
  return 0;
}

// The readers of field_readers.h return no value only for a byte outside the frame buffer. No
// field of the table reaches outside, so every field can be read straight from the buffer.
constexpr bool EveryFieldInsideTheBuffer() {
  for (const Channel& channel : kChannels) {
    if (channel.field.pos < 1 || channel.field.pos + FieldWidth(channel.field.kind) - 1 > kFrameBufPositions) {
      return false;
    }
  }
  return true;
}
static_assert(EveryFieldInsideTheBuffer());

std::uint32_t LittleEndian32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t LittleEndian16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// The field as its reader gives it: GetLong, GetULong, GetUInt, GetInt, GetSingle, a byte, a bit.
// The integer readers add the bytes up with the last one signed; that sum is the two's-complement
// value, which every double holds exactly, so reading the word gives the same double.
template <FieldKind kKind>
double ReadField(const std::uint8_t* p, int bit) {
  if constexpr (kKind == FieldKind::kInt32) return static_cast<std::int32_t>(LittleEndian32(p));
  if constexpr (kKind == FieldKind::kUInt32) return LittleEndian32(p);
  if constexpr (kKind == FieldKind::kUInt16) return LittleEndian16(p);
  if constexpr (kKind == FieldKind::kInt16) return static_cast<std::int16_t>(LittleEndian16(p));
  if constexpr (kKind == FieldKind::kFloat32) return static_cast<double>(std::bit_cast<float>(LittleEndian32(p)));
  if constexpr (kKind == FieldKind::kByte) return *p;
  if constexpr (kKind == FieldKind::kBit) return (*p >> bit) & 1;
}

// Channel k with its field, position and formula known at compile time: the formula is inlined,
// evaluated exactly as written (no contraction, no reordering), and no channel costs a call.
template <int kChannel>
double DecodeChannel(const FrameBuf& frame_buf) {
  constexpr Field kField = ChannelAt(kChannel).field;
  constexpr Formula kFormula = ChannelAt(kChannel).formula;
  const double value = kFormula(ReadField<kField.kind>(frame_buf.data() + kField.pos, kField.bit));
  // A NaN or infinite RSSI and the square root of a negative LM20 argument are no values.
  return std::isfinite(value) ? value : kNoValue;
}

template <std::size_t... kIndex>
void DecodeValues(const FrameBuf& frame_buf, BeaconRecord& record, std::index_sequence<kIndex...>) {
  ((record.values[kIndex] = DecodeChannel<kFirstValueChannel + static_cast<int>(kIndex)>(frame_buf)), ...);
}

}  // namespace

void DecodeBeacon(const FrameBuf& frame_buf, BeaconRecord& record) {
  record.FcpuTime = static_cast<std::int32_t>(LittleEndian32(frame_buf.data() + ChannelAt(1).field.pos));
  record.PtbTime = static_cast<std::int32_t>(LittleEndian32(frame_buf.data() + ChannelAt(2).field.pos));
  record.ResetCount = static_cast<std::int32_t>(LittleEndian32(frame_buf.data() + ChannelAt(3).field.pos));
  DecodeValues(frame_buf, record, std::make_index_sequence<std::tuple_size_v<decltype(record.values)>>());
}

}  // namespace qib2
