#include "gen_capture/edge_cases.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "gen_capture/ax25_ui_frame.h"
#include "gen_capture/kiss_framing.h"

namespace qib2::gen {
namespace {

// Interleaved so that frame oddities and value oddities alternate through the capture.
constexpr std::array<EdgeCase, 10> kEdgeOrder{
    EdgeCase::kQibFrameOneShort, EdgeCase::kCountersAtLimit,     EdgeCase::kEmptyFrame,      EdgeCase::kLm20AtLimit,
    EdgeCase::kOverlongFrame,    EdgeCase::kCountersPastLimit,   EdgeCase::kJunkWithEscapes, EdgeCase::kLm20PastLimit,
    EdgeCase::kLowerCaseSource,  EdgeCase::kQibFrameCutAtSource,
};

constexpr std::size_t kOverlongLength = 700;
// The source SSID byte is position 15.
constexpr std::size_t kThroughSourceAddress = 15;
constexpr int kPlusXTemperature = 153;

std::vector<std::uint8_t> Prefix(const BeaconPositions& beacon, std::size_t length) {
  return {beacon.begin(), beacon.begin() + static_cast<std::ptrdiff_t>(length)};
}

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace

std::vector<ScheduledEdge> MakeEdgeSchedule(std::int64_t beacons) {
  std::vector<ScheduledEdge> schedule;
  if (beacons <= 0) {
    return schedule;
  }
  const auto slots = static_cast<std::int64_t>(kEdgeOrder.size()) + 1;
  for (std::size_t i = 0; i < kEdgeOrder.size(); ++i) {
    // The overlong frame must follow a counted beacon, so every slot does:
    // before the first beacon the decoder aborts the load on it.
    const std::int64_t after = std::max<std::int64_t>(1, beacons * static_cast<std::int64_t>(i + 1) / slots);
    schedule.push_back({after, kEdgeOrder[i]});
  }
  return schedule;
}

bool ChangesBeaconValues(EdgeCase edge) {
  switch (edge) {
    case EdgeCase::kCountersAtLimit:
    case EdgeCase::kCountersPastLimit:
    case EdgeCase::kLm20AtLimit:
    case EdgeCase::kLm20PastLimit: return true;
    default: return false;
  }
}

void ApplyValueEdge(EdgeCase edge, BeaconFields& fields) {
  switch (edge) {
    case EdgeCase::kCountersAtLimit:
      fields.rx_count = 2147483647U;
      fields.tx_count = 2147483647U;
      break;
    case EdgeCase::kCountersPastLimit:
      fields.rx_count = 2147483648U;
      fields.tx_count = 4294967295U;
      break;
    case EdgeCase::kLm20AtLimit: WordAt(fields, kPlusXTemperature) = 10385; break;
    case EdgeCase::kLm20PastLimit: WordAt(fields, kPlusXTemperature) = 10386; break;
    default: break;
  }
}

EdgeInsert MakeFrameEdge(EdgeCase edge, const BeaconPositions& last_beacon) {
  EdgeInsert insert;
  switch (edge) {
    case EdgeCase::kQibFrameOneShort: insert.frames.push_back(Prefix(last_beacon, kBeaconLength - 1)); break;
    case EdgeCase::kQibFrameCutAtSource: insert.frames.push_back(Prefix(last_beacon, kThroughSourceAddress)); break;
    case EdgeCase::kEmptyFrame: insert.frames.emplace_back(); break;
    case EdgeCase::kOverlongFrame: {
      FrameAddress address;
      address.destination = Station{"APRS", 0};
      address.source = Station{"VK2LNG", 3};
      std::vector<std::uint8_t> info;
      const std::string_view text = "long bulletin from a misconfigured TNC ";
      while (info.size() < kOverlongLength - kUiHeaderLength) {
        info.push_back(static_cast<std::uint8_t>(text[info.size() % text.size()]));
      }
      insert.frames.push_back(MakeUiFramePositions(address, {}, info));
      break;
    }
    case EdgeCase::kLowerCaseSource: {
      FrameAddress address = BeaconAddress();
      address.source.callsign = "qib2";
      std::vector<std::uint8_t> frame(last_beacon.begin(), last_beacon.end());
      const std::vector<std::uint8_t> header = MakeUiFramePositions(address, {}, {});
      std::copy(header.begin(), header.end(), frame.begin());
      insert.frames.push_back(std::move(frame));
      break;
    }
    case EdgeCase::kJunkWithEscapes:
      insert.junk = {kFesc, kTfend, 'A', kFesc, kTfesc, '\r', '\n'};
      insert.frames.push_back(Prefix(last_beacon, kBeaconLength));
      break;
    default: break;
  }
  return insert;
}

EdgeInsert MakeLeadingJunk(const BeaconPositions& first_frame) {
  EdgeInsert insert;
  insert.junk = Bytes("cmd:KISS ON\r\ncmd:RESTART\r\n");
  insert.frames.push_back(Prefix(first_frame, kBeaconLength));
  return insert;
}

}  // namespace qib2::gen
