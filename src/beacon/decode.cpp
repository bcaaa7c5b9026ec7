#include "beacon/decode.h"

#include <bit>
#include <cmath>
#include <utility>

#include "bytes/little_endian.h"

namespace qib2 {

namespace {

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
// `position1` points at position 1 of the beacon.
template <int kChannel>
double DecodeChannel(const std::uint8_t* position1) {
  constexpr Field kField = ChannelAt(kChannel).field;
  constexpr Formula kFormula = ChannelAt(kChannel).formula;
  const double value = kFormula(ReadField<kField.kind>(position1 + (kField.pos - 1), kField.bit));
  // A NaN or infinite RSSI and the square root of a negative LM20 argument are no values.
  return std::isfinite(value) ? value : kNoValue;
}

constexpr std::size_t kValueChannels = std::tuple_size_v<decltype(BeaconRecord::values)>;

template <std::size_t... kIndex>
void DecodeValues(const std::uint8_t* position1, BeaconRecord& record, std::index_sequence<kIndex...>) {
  ((record.values[kIndex] = DecodeChannel<kFirstValueChannel + static_cast<int>(kIndex)>(position1)), ...);
}

std::int32_t Clock(const std::uint8_t* position1, int k) {
  return static_cast<std::int32_t>(LittleEndian32(position1 + (ChannelAt(k).field.pos - 1)));
}

void Decode(const std::uint8_t* position1, BeaconRecord& record) {
  record.FcpuTime = Clock(position1, 1);
  record.PtbTime = Clock(position1, 2);
  record.ResetCount = Clock(position1, 3);
  DecodeValues(position1, record, std::make_index_sequence<kValueChannels>());
}

template <int kChannel>
double DecodeOne(const BeaconFrame& frame) {
  return DecodeChannel<kChannel>(frame.data());
}

template <std::size_t... kIndex>
constexpr std::array<ChannelDecoder, kValueChannels> MakeDecoders(std::index_sequence<kIndex...>) {
  return {&DecodeOne<kFirstValueChannel + static_cast<int>(kIndex)>...};
}

constexpr std::array<ChannelDecoder, kValueChannels> kDecoders = MakeDecoders(std::make_index_sequence<kValueChannels>());

}  // namespace

void DecodeBeacon(const FrameBuf& frame_buf, BeaconRecord& record) { Decode(frame_buf.data() + 1, record); }

void DecodeBeacon(const BeaconFrame& frame, BeaconRecord& record) { Decode(frame.data(), record); }

ChannelDecoder ChannelDecoderFor(int k) {
  if (k < kFirstValueChannel || k > kChannelCount) return nullptr;
  return kDecoders[static_cast<std::size_t>(k - kFirstValueChannel)];
}

std::int32_t DecodeFcpuTime(const BeaconFrame& frame) { return Clock(frame.data(), 1); }

}  // namespace qib2
