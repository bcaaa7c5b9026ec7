/*
 * Checks the byte shift, the source callsign read from a frame buffer, and the decision whether a
 * cut frame is a beacon. The callsign and beacon tests take their buffers from WithSource, which
 * starts with a complete nominal beacon and overwrites the command byte and the source address, so
 * a case differs from a real beacon only in what it names.
 */
#include "capture/ax25.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fixtures.h"

namespace qib2 {
namespace {

// A count of zero or below leaves the byte as it is, and a count of 8 or more gives 0.
TEST(ShiftTest, DropsTheLowBits) {
  struct Case { std::uint8_t b; std::int16_t n; std::uint8_t expected; };
  for (const Case& c : {Case{0xFF, 1, 0x7F}, Case{0x01, 1, 0}, Case{0xA2, 1, 0x51}, Case{0xA2, 0, 0xA2},
                        Case{0xA2, -3, 0xA2}, Case{0xF0, 4, 0x0F}, Case{0xFF, 8, 0}, Case{0xFF, 300, 0}}) {
    EXPECT_EQ(ShiftRightN(c.b, c.n), c.expected) << int(c.b) << " >> " << c.n;
  }
  for (int b = 0; b < 256; ++b) EXPECT_EQ(ShiftRightOne(static_cast<std::uint8_t>(b)), b / 2);
}

// A frame buffer whose source address field holds `callsign` (six characters) and `ssid_byte`.
FrameBuf WithSource(const std::string& callsign, std::uint8_t ssid_byte, std::uint8_t command = 0) {
  FrameBuf buf = test::BufferWith(test::NominalBeacon());
  buf[1] = command;
  // AX.25 keeps address characters one bit to the left, so 'Q' (0x51) is stored as 0xA2. at()
  // throws if callsign has fewer than six characters, so short names must be padded with blanks.
  for (int i = 0; i < 6; ++i) buf[static_cast<std::size_t>(9 + i)] = static_cast<std::uint8_t>(callsign.at(static_cast<std::size_t>(i)) << 1);
  buf[kSourceSsidPos] = ssid_byte;
  return buf;
}

TEST(SourceCallsignTest, TrimsBlanksAndAddsTheSsid) {
  struct Case { std::string raw; std::uint8_t ssid_byte; std::string expected; };
  // The SSID sits in bits 1 to 4 of its byte: 0x61 | (1 << 1) is 0x63 and yields 1. SSID 0 adds no
  // suffix.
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

TEST(IsBeaconTest, NeedsCommandSourceAndFullLength) {
  struct Case { const char* name; FrameBuf buf; std::int64_t length; bool expected; };
  FrameBuf destination_only = WithSource("N0CALL", 0x61);
  // Puts the word into the destination address, positions 2 to 7, while the source stays N0CALL;
  // only the source may decide.
  for (int i = 0; i < 6; ++i) destination_only[static_cast<std::size_t>(2 + i)] = static_cast<std::uint8_t>("QIB2  "[i] << 1);
  const Case cases[] = {
      {"beacon", WithSource("QIB2  ", 0x63), 245, true},
      {"word in the middle", WithSource("XQIBX ", 0x61), 245, true},
      {"word at the end", WithSource("ABCQIB", 0x61), 245, true},
      {"port 1 data frame", WithSource("QIB2  ", 0x61, 16), 245, true},
      {"port 2 data frame", WithSource("QIB2  ", 0x61, 32), 245, true},
      {"longer frame", WithSource("QIB2  ", 0x61), 300, true},
      {"command byte 9", WithSource("QIB2  ", 0x61, 9), 245, false},
      {"small letters", WithSource("qib2  ", 0x61), 245, false},
      {"capital first letter only", WithSource("Qib2  ", 0x61), 245, false},
      {"destination only", destination_only, 245, false},
      // A short frame would be decoded partly from an earlier frame's bytes.
      {"one position short", WithSource("QIB2  ", 0x61), 244, false},
      {"empty frame after a beacon", WithSource("QIB2  ", 0x61), 0, false},
  };
  // The buffer still holds a whole beacon in the two short cases, so the length in CutFrame alone
  // must reject them.
  for (const Case& c : cases) EXPECT_EQ(IsBeacon(c.buf, CutFrame{c.length}), c.expected) << c.name;
}

}  // namespace
}  // namespace qib2
