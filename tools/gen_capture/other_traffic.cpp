#include "gen_capture/other_traffic.h"

#include <array>
#include <string_view>

#include "gen_capture/ax25_ui_frame.h"

namespace qib2::gen {
namespace {

constexpr std::int64_t kShortestFrame = 20;
constexpr std::int64_t kLongestFrame = 300;
// KISS port 1, for frames a dual-port TNC heard on its second radio.
constexpr std::uint8_t kSecondPortData = 0x10;

constexpr std::array<std::string_view, 50> kPrefixes{"W",  "K",  "N",  "AA", "AB", "KB", "KD", "VE", "VA", "G",  "M",  "2E", "DL",
                                                     "DK", "F",  "ON", "PA", "OH", "SM", "LA", "OZ", "EA", "I",  "IK", "JA", "JH",
                                                     "VK", "ZL", "ZS", "PY", "LU", "UA", "SP", "OK", "HA", "YO", "LZ", "S5", "9A",
                                                     "HB", "OE", "EI", "CT", "SV", "4X", "BY", "HL", "DU", "YB", "XE"};
constexpr std::array<std::string_view, 5> kSpecialStations{"RS0ISS", "NA1SS", "ARISS", "PSAT", "W3ADO"};
constexpr std::array<std::string_view, 10> kDestinations{"APRS",   "CQ",     "BEACON", "ID",  "APZ020",
                                                         "APX216", "APU25N", "CQSAT",  "SAT", "GPS"};
constexpr std::array<std::string_view, 3> kSatelliteDestinations{"QIB2", "QIBGS", "XQIB"};
constexpr std::array<std::string_view, 4> kDigipeaters{"WIDE1", "WIDE2", "ARISS", "SGATE"};
constexpr std::array<std::string_view, 24> kWords{"73",       "QSL",  "via",  "sat",  "pass", "tnx",    "fer",   "QSO",
                                                  "grid",     "FN31", "JO62", "QRV",  "test", "good",   "sigs",  "from",
                                                  "portable", "qrp",  "ant",  "yagi", "5W",   "beacon", "heard", "de"};

}  // namespace

bool LooksLikeSatellite(const std::string& callsign) { return callsign.find("QIB") != std::string::npos; }

OtherTraffic::OtherTraffic(std::uint64_t seed) : random_(seed, 2) {}

std::string OtherTraffic::RandomCallsign() {
  if (random_.Chance(0.05)) {
    return std::string(kSpecialStations[static_cast<std::size_t>(random_.Between(0, kSpecialStations.size() - 1))]);
  }
  std::string call;
  do {
    call = kPrefixes[static_cast<std::size_t>(random_.Between(0, kPrefixes.size() - 1))];
    call += static_cast<char>('0' + random_.Between(0, 9));
    const auto letters = static_cast<std::size_t>(random_.Between(1, 3));
    for (std::size_t i = 0; i < letters && call.size() < 6; ++i) {
      call += static_cast<char>('A' + random_.Between(0, 25));
    }
  } while (LooksLikeSatellite(call));
  return call;
}

std::string OtherTraffic::RandomWord() {
  return std::string(kWords[static_cast<std::size_t>(random_.Between(0, kWords.size() - 1))]);
}

std::string OtherTraffic::RandomPayloadText(const std::string& own_call) {
  // Appended one piece per statement: the operands of a + chain may be
  // evaluated in any order, and so would the draws from random_.
  std::string text;
  const auto digits = [&](int count) {
    for (int i = 0; i < count; ++i) {
      text += static_cast<char>('0' + random_.Between(0, 9));
    }
  };
  const auto word = [&] {
    text += ' ';
    text += RandomWord();
  };
  switch (random_.Between(0, 5)) {
    case 0:  // APRS position
      text += '!';
      digits(4);
      text += '.';
      digits(2);
      text += random_.Chance(0.5) ? 'N' : 'S';
      text += "/0";
      digits(4);
      text += '.';
      digits(2);
      text += random_.Chance(0.5) ? 'W' : 'E';
      text += '-';
      word();
      word();
      break;
    case 1:  // APRS status
      text += '>';
      word();
      word();
      text += " de ";
      text += own_call;
      break;
    case 2:  // chat
      text += "CQ CQ de ";
      text += own_call;
      word();
      word();
      text += " k";
      break;
    case 3:  // APRS telemetry
      text += "T#";
      for (int channel = 0; channel < 6; ++channel) {
        digits(3);
        text += ',';
      }
      text += random_.Chance(0.5) ? "10110100" : "00001111";
      break;
    case 4:  // APRS message; the text naming the satellite is harmless, only the source counts
      text += ':';
      text += RandomCallsign();
      text += "   :heard QIB-2";
      word();
      text += '{';
      digits(2);
      break;
    default: {  // binary payload of some other protocol
      const auto length = random_.Between(8, 64);
      for (std::int64_t i = 0; i < length; ++i) {
        text += static_cast<char>(random_.Between(0, 255));
      }
      break;
    }
  }
  return text;
}

std::vector<std::uint8_t> OtherTraffic::NextFramePositions() {
  FrameAddress address;
  address.kiss_command = random_.Chance(0.15) ? kSecondPortData : 0;
  address.source = Station{RandomCallsign(), static_cast<std::uint8_t>(random_.Chance(0.5) ? 0 : random_.Between(1, 15))};
  if (random_.Chance(0.04)) {
    const auto pick = static_cast<std::size_t>(random_.Between(0, kSatelliteDestinations.size() - 1));
    address.destination = Station{std::string(kSatelliteDestinations[pick]), 0};
  } else {
    const auto pick = static_cast<std::size_t>(random_.Between(0, kDestinations.size() - 1));
    address.destination = Station{std::string(kDestinations[pick]), 0};
  }

  std::vector<Station> path;
  if (random_.Chance(0.3)) {
    const auto hops = static_cast<std::size_t>(random_.Between(1, 2));
    for (std::size_t i = 0; i < hops; ++i) {
      const auto pick = static_cast<std::size_t>(random_.Between(0, kDigipeaters.size() - 1));
      path.push_back(Station{std::string(kDigipeaters[pick]), static_cast<std::uint8_t>(random_.Between(0, 2))});
    }
  }

  const std::size_t header = kUiHeaderLength + 7 * path.size();
  const auto target = static_cast<std::size_t>(random_.Between(kShortestFrame, kLongestFrame));
  const std::size_t info_length = target > header + 3 ? target - header : 3;
  std::string text = RandomPayloadText(address.source.callsign);
  while (text.size() < info_length) {
    text += ' ';
    text += RandomWord();
  }
  text.resize(info_length);
  std::vector<std::uint8_t> info(text.begin(), text.end());
  return MakeUiFramePositions(address, path, info);
}

}  // namespace qib2::gen
