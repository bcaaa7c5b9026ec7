#include "gen_capture/beacon_layout.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <string>
#include <vector>

#include "gen_capture/orbit_model.h"

namespace qib2::gen {
namespace {

constexpr int kFirstWordBlockStart = 41;
constexpr int kFirstWordBlockEnd = 99;
constexpr int kSecondWordBlockStart = 117;
constexpr int kSecondWordBlockEnd = 193;
constexpr int kStatusBitsStart = 195;
constexpr int kByteChannelsStart = 198;

void CheckRange(std::span<std::uint8_t> positions, int position, int width) {
  if (position < 1 || static_cast<std::size_t>(position - 1 + width) > positions.size()) {
    throw std::out_of_range("field at position " + std::to_string(position) + " lies outside the frame");
  }
}

}  // namespace

std::uint16_t& WordAt(BeaconFields& fields, int position) {
  const bool odd = position % 2 != 0;
  if (odd && position >= kFirstWordBlockStart && position <= kFirstWordBlockEnd) {
    return fields.words_41[static_cast<std::size_t>((position - kFirstWordBlockStart) / 2)];
  }
  if (odd && position >= kSecondWordBlockStart && position <= kSecondWordBlockEnd) {
    return fields.words_117[static_cast<std::size_t>((position - kSecondWordBlockStart) / 2)];
  }
  throw std::out_of_range("no 16-bit beacon field starts at position " + std::to_string(position));
}

void SetInt16At(BeaconFields& fields, int position, std::int16_t value) {
  WordAt(fields, position) = static_cast<std::uint16_t>(value);
}

std::uint8_t& ByteAt(BeaconFields& fields, int position) {
  if (position >= kStatusBitsStart && position < kByteChannelsStart) {
    return fields.status_bits[static_cast<std::size_t>(position - kStatusBitsStart)];
  }
  if (position >= kByteChannelsStart && position <= static_cast<int>(kBeaconLength)) {
    return fields.bytes_198[static_cast<std::size_t>(position - kByteChannelsStart)];
  }
  throw std::out_of_range("no byte beacon field at position " + std::to_string(position));
}

FrameAddress BeaconAddress() { return FrameAddress{}; }

void PutU16(std::span<std::uint8_t> positions, int position, std::uint16_t value) {
  CheckRange(positions, position, 2);
  const auto at = static_cast<std::size_t>(position - 1);
  positions[at] = static_cast<std::uint8_t>(value);
  positions[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void PutU32(std::span<std::uint8_t> positions, int position, std::uint32_t value) {
  CheckRange(positions, position, 4);
  const auto at = static_cast<std::size_t>(position - 1);
  for (std::size_t i = 0; i < 4; ++i) {
    positions[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

void PutF32(std::span<std::uint8_t> positions, int position, float value) {
  PutU32(positions, position, std::bit_cast<std::uint32_t>(value));
}

BeaconPositions MakeBeaconPositions(const BeaconFields& fields, const FrameAddress& address) {
  BeaconPositions positions{};
  const std::vector<std::uint8_t> header = MakeUiFramePositions(address, {}, fields.header);
  std::copy(header.begin(), header.end(), positions.begin());

  PutU32(positions, 29, static_cast<std::uint32_t>(fields.fcpu_time));
  PutU32(positions, 33, static_cast<std::uint32_t>(fields.ptb_time));
  PutU32(positions, 37, static_cast<std::uint32_t>(fields.reset_count));
  for (std::size_t i = 0; i < fields.words_41.size(); ++i) {
    PutU16(positions, kFirstWordBlockStart + 2 * static_cast<int>(i), fields.words_41[i]);
  }
  PutF32(positions, 101, fields.uhf_rssi);
  PutU16(positions, 105, fields.queue_status);
  PutU32(positions, 107, fields.rx_count);
  PutU32(positions, 111, fields.tx_count);
  PutU16(positions, 115, fields.command_queue);
  for (std::size_t i = 0; i < fields.words_117.size(); ++i) {
    PutU16(positions, kSecondWordBlockStart + 2 * static_cast<int>(i), fields.words_117[i]);
  }
  std::copy(fields.status_bits.begin(), fields.status_bits.end(), positions.begin() + (kStatusBitsStart - 1));
  std::copy(fields.bytes_198.begin(), fields.bytes_198.end(), positions.begin() + (kByteChannelsStart - 1));
  return positions;
}

BeaconFields NominalBeaconFields() {
  OrbitModel model(1);
  return model.NextFrame();
}

}  // namespace qib2::gen
