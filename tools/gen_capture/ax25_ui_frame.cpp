#include "gen_capture/ax25_ui_frame.h"

#include <stdexcept>

namespace qib2::gen {
namespace {

constexpr std::size_t kCallsignLength = 6;
constexpr std::uint8_t kReservedSsidBits = 0x60;
// A UI frame sent as a command sets C in the destination and clears it in the source.
constexpr std::uint8_t kCommandBit = 0x80;
constexpr std::uint8_t kExtensionBit = 0x01;

}  // namespace

void AppendAddress(std::vector<std::uint8_t>& out, const Station& station, bool is_destination, bool last) {
  if (station.callsign.size() > kCallsignLength) {
    throw std::invalid_argument("callsign longer than six characters: " + station.callsign);
  }
  for (std::size_t i = 0; i < kCallsignLength; ++i) {
    const char c = i < station.callsign.size() ? station.callsign[i] : ' ';
    out.push_back(static_cast<std::uint8_t>(static_cast<std::uint8_t>(c) << 1));
  }
  std::uint8_t ssid_byte = kReservedSsidBits | static_cast<std::uint8_t>((station.ssid & 0x0F) << 1);
  if (is_destination) {
    ssid_byte |= kCommandBit;
  }
  if (last) {
    ssid_byte |= kExtensionBit;
  }
  out.push_back(ssid_byte);
}

std::vector<std::uint8_t> MakeUiFramePositions(const FrameAddress& address, std::span<const Station> path,
                                               std::span<const std::uint8_t> info) {
  std::vector<std::uint8_t> positions;
  positions.reserve(kUiHeaderLength + 7 * path.size() + info.size());
  positions.push_back(address.kiss_command);
  AppendAddress(positions, address.destination, true, false);
  AppendAddress(positions, address.source, false, path.empty());
  for (std::size_t i = 0; i < path.size(); ++i) {
    AppendAddress(positions, path[i], false, i + 1 == path.size());
  }
  positions.push_back(kUiControl);
  positions.push_back(kNoLayer3Pid);
  positions.insert(positions.end(), info.begin(), info.end());
  return positions;
}

}  // namespace qib2::gen
