#include "beacon/decode.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/beacon_bytes.h"

namespace qib2 {
namespace {

class DecodeTest : public testing::Test {
 protected:
  BeaconRecord Decode() {
    BeaconRecord record;
    DecodeBeacon(beacon_.Buffer(), record);
    return record;
  }
  void Byte(int pos, int value) { beacon_.Byte(pos, static_cast<std::uint8_t>(value)); }
  test::BeaconBytes beacon_ = test::BeaconBytes::Nominal();
};

TEST_F(DecodeTest, ClocksAndCounter) {
  beacon_.U32(29, 1362925325);
  beacon_.U32(33, 0xFFFFFFFF);
  beacon_.U32(37, 7);
  const BeaconRecord r = Decode();
  EXPECT_EQ(r.FcpuTime, 1362925325);
  EXPECT_EQ(r.PtbTime, -1);
  EXPECT_EQ(r.ResetCount, 7);
}

TEST_F(DecodeTest, DocumentedValues) {
  beacon_.U16(95, 0xFFFF);   // int16 channel 31
  beacon_.U16(99, 0xFFFF);   // uint16 channel 33
  beacon_.U16(117, 0x8000);  // channel 38
  beacon_.U16(47, 0);        // channel 7
  beacon_.U16(87, 0);        // channel 27
  beacon_.U16(153, 10385);   // channel 56, the last value the LM20 curve converts
  Byte(204, 0);              // channel 106
  Byte(205, 255);            // channel 107
  const BeaconRecord r = Decode();
  EXPECT_EQ(r.Value(31), -1);
  EXPECT_EQ(r.Value(33), 65535);
  EXPECT_NEAR(r.Value(38), -41.9565, 1e-4);
  EXPECT_EQ(r.Value(7), -2500);
  EXPECT_NEAR(r.Value(27), -277.75, 0.005);
  EXPECT_NEAR(r.Value(56), -1475.62, 0.005);
  EXPECT_NEAR(r.Value(106), 154.07, 0.005);
  EXPECT_NEAR(r.Value(107), -207.19, 0.005);
}

// Formulas are evaluated left to right in double precision; a different order or a fused
// multiply-add changes the last bit and with it a rounded text.
TEST_F(DecodeTest, FormulasAreBitExact) {
  beacon_.U16(85, 1663);
  beacon_.U16(87, 1723);
  beacon_.U16(117, static_cast<std::uint16_t>(-1234));
  Byte(225, 201);
  Byte(226, 3);
  Byte(240, 233);
  Byte(213, 97);
  const BeaconRecord r = Decode();
  const volatile double u85 = 1663, u87 = 1723, i117 = -1234, b225 = 201, b240 = 233, b213 = 97;
  EXPECT_EQ(r.Value(26), 2.5 * u85 / 1000);
  EXPECT_EQ(r.Value(27), (u87 / 4096 * 2.5 - 0.986) / 0.00355);
  EXPECT_EQ(r.Value(38), i117 * 2048 / 3124 / 512);
  EXPECT_EQ(r.Value(127), b225 * 16 / 1000 * (50.0 / 33));
  EXPECT_EQ(r.Value(142), b240 * 0.016 * 7.34 / 2);
  EXPECT_EQ(r.Value(115), 100 * (b213 * 16 / 1000) - 75);
  const volatile double b226 = 3;
  EXPECT_EQ(r.Value(128), b226 * 16 / 1000 * (50.0 / 33));
  EXPECT_NE(r.Value(128), b226 * 16 * 50 / 33 / 1000);  // the order matters for this input
}

TEST_F(DecodeTest, UnconvertibleChannelsHoldNoValue) {
  beacon_.U16(153, 10386);
  beacon_.U16(193, 65535);
  beacon_.F32(101, std::nanf(""));
  BeaconRecord r;
  r.values.fill(123);  // an earlier beacon's values must not survive
  DecodeBeacon(beacon_.Buffer(), r);
  EXPECT_FALSE(HasValue(r.Value(56)));
  EXPECT_FALSE(HasValue(r.Value(76)));
  EXPECT_FALSE(HasValue(r.Value(34)));
  for (const float inf : {INFINITY, -INFINITY}) {
    beacon_.F32(101, inf);
    EXPECT_FALSE(HasValue(Decode().Value(34)));
  }
  beacon_.F32(101, -97.25F);
  EXPECT_EQ(Decode().Value(34), -97.25);
}

TEST_F(DecodeTest, UnsignedCountersUseTheWholeRange) {
  for (const std::uint32_t v : {2147483647u, 2147483648u, 4294967295u}) {
    beacon_.U32(107, v);
    beacon_.U32(111, v);
    const BeaconRecord r = Decode();
    EXPECT_EQ(r.Value(36), static_cast<double>(v));
    EXPECT_EQ(r.Value(37), static_cast<double>(v));
  }
}

TEST_F(DecodeTest, StatusBits) {
  Byte(195, 129);
  Byte(196, 0x80);  // bit 7 of byte 196 is not decoded
  Byte(197, 0x41);
  const BeaconRecord r = Decode();
  for (int k = 77; k <= 84; ++k) EXPECT_EQ(r.Value(k), (k == 77 || k == 84) ? 1 : 0) << k;
  for (int k = 85; k <= 91; ++k) EXPECT_EQ(r.Value(k), 0) << k;
  for (int k = 92; k <= 99; ++k) EXPECT_EQ(r.Value(k), (k == 92 || k == 98) ? 1 : 0) << k;
}

TEST_F(DecodeTest, SharedAndUndecodedBytes) {
  const BeaconRecord before = Decode();
  Byte(221, beacon_.Positions()[220] ^ 0xFF);
  for (int pos = 18; pos <= 28; ++pos) Byte(pos, 0x5A);
  Byte(196, beacon_.Positions()[195] ^ 0x80);
  const BeaconRecord same = Decode();
  for (int k = 4; k <= kChannelCount; ++k) {
    EXPECT_TRUE(same.Value(k) == before.Value(k) || (std::isnan(same.Value(k)) && std::isnan(before.Value(k)))) << k;
  }
  beacon_.U16(73, 1000);
  const BeaconRecord shared = Decode();
  EXPECT_EQ(shared.Value(20), 16000);
  EXPECT_EQ(shared.Value(123), 1000 * 4.333 / 1000);
  beacon_.U16(53, 100);
  beacon_.U16(55, 200);
  EXPECT_EQ(Decode().Value(10), 200);  // the later field feeds the lower channel
  EXPECT_EQ(Decode().Value(11), 100 * 0.0117);
}

}  // namespace
}  // namespace qib2
