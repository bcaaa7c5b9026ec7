#include "support/reference/field_readers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace qib2 {
namespace {

FrameBuf At(int pos, std::initializer_list<int> bytes) {
  FrameBuf buf{};
  for (const int b : bytes) buf[static_cast<std::size_t>(pos++)] = static_cast<std::uint8_t>(b);
  return buf;
}

TEST(FieldReadersTest, SignedAndUnsignedSixteenBit) {
  EXPECT_EQ(GetInt(At(10, {0xFF, 0xFF}), 10), -1);
  EXPECT_EQ(GetUInt(At(10, {0xFF, 0xFF}), 10), 65535);
  EXPECT_EQ(GetInt(At(10, {0x00, 0x80}), 10), -32768);
  EXPECT_EQ(GetUInt(At(10, {0x00, 0x80}), 10), 32768);
  EXPECT_EQ(GetInt(At(10, {0x34, 0x12}), 10), 0x1234);  // little-endian
}

TEST(FieldReadersTest, ThirtyTwoBit) {
  EXPECT_EQ(GetLong(At(1, {0xFF, 0xFF, 0xFF, 0xFF}), 1), -1);
  EXPECT_EQ(GetLong(At(1, {0xFF, 0xFF, 0xFF, 0x7F}), 1), 2147483647);
  EXPECT_EQ(GetULong(At(1, {0xFF, 0xFF, 0xFF, 0x7F}), 1), 2147483647u);
  // The counters are unsigned: the top half of the range is a value, not a failure.
  EXPECT_EQ(GetULong(At(1, {0x00, 0x00, 0x00, 0x80}), 1), 2147483648u);
  EXPECT_EQ(GetULong(At(1, {0xFF, 0xFF, 0xFF, 0xFF}), 1), 4294967295u);
  EXPECT_EQ(GetLong(At(1, {0x00, 0x00, 0x00, 0x80}), 1), -2147483647 - 1);
}

TEST(FieldReadersTest, FieldsOutsideTheBufferHaveNoValue) {
  const FrameBuf buf{};
  EXPECT_FALSE(GetInt(buf, 0));
  EXPECT_FALSE(GetUInt(buf, 512));
  EXPECT_TRUE(GetUInt(buf, 511));
  EXPECT_FALSE(GetLong(buf, 510));
  EXPECT_TRUE(GetLong(buf, 509));
  EXPECT_FALSE(GetULong(buf, -5));
  EXPECT_FALSE(GetInt(buf, 32767));
}

TEST(FieldReadersTest, Single) {
  EXPECT_EQ(GetSingle(At(101, {0x00, 0x00, 0x80, 0x3F}), 101), 1.0F);
  EXPECT_EQ(GetSingle(At(101, {0x00, 0x00, 0xC3, 0xC2}), 101), -97.5F);
  // Bytes outside the buffer read as 0 instead of failing.
  EXPECT_EQ(GetSingle(At(511, {0x00, 0x00}), 511), 0.0F);
  FrameBuf buf{};
  buf[511] = 0x01;
  buf[512] = 0x02;
  EXPECT_EQ(std::bit_cast<std::uint32_t>(GetSingle(buf, 511)), 0x0201u);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(GetSingle(buf, -1)), 0u);
  EXPECT_TRUE(std::isnan(GetSingle(At(1, {0x00, 0x00, 0xC0, 0x7F}), 1)));
}

TEST(BytesToNumberTest, Conversions) {
  std::vector<std::string> messages;
  const RangeMessageHook hook = [&](std::string_view m) { messages.emplace_back(m); };
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::int32_t start, end;
    bool is_unsigned;
    double expected;
  };
  const Case cases[] = {
      {{0xFF}, 0, 0, false, 255},  // one byte is always unsigned
      {{0x00, 0xFF}, 1, 1, false, 255},
      {{0xFF, 0xFF, 0x7F}, 0, 2, false, 8388607},  // only the last byte carries the sign
      {{0xFF, 0xFF, 0xFF}, 0, 2, false, -1},
      {{0xFF, 0xFF, 0xFF}, 0, 2, true, 16777215},
      {{0x01, 0x02, 0x03, 0x04}, 0, 0, true, 0x04030201},  // end 0 reads up to the upper bound
      {{0x01, 0x02, 0x03, 0x04}, 1, -7, true, 0x040302},
      {{0x01, 0x02}, 0, 5, true, 0},  // past the array: 0, no message
      {{0x01, 0x02}, 2, 2, true, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BytesToNumber(c.bytes, c.start, c.end, c.is_unsigned, hook), c.expected);
  }
  EXPECT_TRUE(messages.empty());

  const std::vector<std::uint8_t> four{1, 2, 3, 4};
  EXPECT_EQ(BytesToNumber(four, 3, 2, true, hook), -1);
  EXPECT_EQ(BytesToNumber(four, -1, 2, true, hook), -1);
  EXPECT_EQ(messages, (std::vector<std::string>{std::string(kRangeMessage), std::string(kRangeMessage)}));
  EXPECT_EQ(kRangeMessage, "Start record can not be greater then End record...!");
  EXPECT_EQ(BytesToNumber(four, 3, 2, true), -1);  // no hook: nothing shown, same result
}

TEST(BytesToNumberTest, LoopCounterLimits) {
  const std::vector<std::uint8_t> big(40000, 1);
  EXPECT_EQ(BytesToNumber(big, 32766, 32766, true), 1);
  EXPECT_EQ(BytesToNumber(big, 32767, 32767, true), 0);  // start + 1 no longer fits the counter
  EXPECT_EQ(BytesToNumber(big, 0, 32768, true), 0);
  EXPECT_EQ(BytesToNumber(big, 32767, 32768, true), 0);
}

}  // namespace
}  // namespace qib2
