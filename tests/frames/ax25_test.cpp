#include "frames/ax25.h"

#include <gtest/gtest.h>

#include <string>

#include "support/beacon_bytes.h"

namespace qib2 {
namespace {

TEST(ShiftTest, DropsTheLowBits) {
  struct Case {
    std::uint8_t b;
    std::int16_t n;
    std::uint8_t expected;
  };
  for (const Case& c : {Case{0xFF, 1, 0x7F}, Case{0x01, 1, 0}, Case{0xA2, 1, 0x51}, Case{0xA2, 0, 0xA2}, Case{0xA2, -3, 0xA2},
                        Case{0xF0, 4, 0x0F}, Case{0xFF, 8, 0}, Case{0xFF, 300, 0}}) {
    EXPECT_EQ(ShiftRightN(c.b, c.n), c.expected) << int(c.b) << " >> " << c.n;
  }
  for (int b = 0; b < 256; ++b) EXPECT_EQ(ShiftRightOne(static_cast<std::uint8_t>(b)), b / 2);
}

FrameBuf WithSource(const std::string& callsign, std::uint8_t ssid_byte) {
  return test::BeaconBytes::Nominal().Source(callsign, ssid_byte).Buffer();
}

TEST(SourceCallsignTest, TrimsBlanksAndAddsTheSsid) {
  struct Case {
    std::string raw;
    std::uint8_t ssid_byte;
    std::string expected;
  };
  const Case cases[] = {
      {"QIB2  ", 0x60, "QIB2"},
      {"QIB2  ", 0x61 | (1 << 1), "QIB2-1"},
      {" AB C ", 0xE1 | (15 << 1), "AB C-15"},  // inner blank stays; C/R and reserved bits ignored
      {"      ", 0x00, ""},
      {std::string("QI\0B2 ", 6), 0x60, std::string("QI\0B2", 5)},  // only blanks are trimmed
      {"N0CALL", 0x01, "N0CALL"},                                   // the extension bit alone: SSID 0
  };
  for (const Case& c : cases) EXPECT_EQ(SourceCallsign(WithSource(c.raw, c.ssid_byte)), c.expected);
}

}  // namespace
}  // namespace qib2
