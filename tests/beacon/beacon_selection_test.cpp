#include "beacon/beacon_selection.h"

#include <gtest/gtest.h>

#include <string>

#include "support/beacon_bytes.h"

namespace qib2 {
namespace {

FrameBuf WithSource(const std::string& callsign, std::uint8_t ssid_byte, std::uint8_t command = 0) {
  return test::BeaconBytes::Nominal().Source(callsign, ssid_byte).Command(command).Buffer();
}

TEST(BeaconSelectionTest, NeedsCommandSourceAndFullLength) {
  struct Case {
    const char* name;
    FrameBuf buf;
    std::int64_t length;
    FrameKind expected;
  };
  FrameBuf destination_only = WithSource("N0CALL", 0x61);
  for (int i = 0; i < 6; ++i) destination_only[static_cast<std::size_t>(2 + i)] = static_cast<std::uint8_t>("QIB2  "[i] << 1);
  constexpr auto kBeacon = FrameKind::kBeacon;
  constexpr auto kOther = FrameKind::kOtherStation;
  const Case cases[] = {
      {"beacon", WithSource("QIB2  ", 0x63), 245, kBeacon},
      {"word in the middle", WithSource("XQIBX ", 0x61), 245, kBeacon},
      {"word at the end", WithSource("ABCQIB", 0x61), 245, kBeacon},
      {"port 1 data frame", WithSource("QIB2  ", 0x61, 16), 245, kBeacon},
      {"port 2 data frame", WithSource("QIB2  ", 0x61, 32), 245, kBeacon},
      {"longer frame", WithSource("QIB2  ", 0x61), 300, kBeacon},
      {"command byte 9", WithSource("QIB2  ", 0x61, 9), 245, FrameKind::kCommand9},
      {"small letters", WithSource("qib2  ", 0x61), 245, kOther},
      {"capital first letter only", WithSource("Qib2  ", 0x61), 245, kOther},
      {"destination only", destination_only, 245, kOther},
      // A short frame would be decoded partly from an earlier frame's bytes.
      {"one position short", WithSource("QIB2  ", 0x61), 244, FrameKind::kTooShort},
      {"empty frame after a beacon", WithSource("QIB2  ", 0x61), 0, FrameKind::kTooShort},
      {"short frame of another station", WithSource("N0CALL", 0x61), 20, kOther},
      {"short frame with command byte 9", WithSource("QIB2  ", 0x61, 9), 20, FrameKind::kCommand9},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsBeacon(c.buf, CutFrame{c.length}), c.expected == kBeacon) << c.name;
    EXPECT_EQ(ClassifyFrame(c.buf, CutFrame{c.length}), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace qib2
