// DecodeBeacon reads each field straight from the buffer with its formula inlined. Here it is
// held to the plain way: every channel's reader from field_readers.h, then its formula through
// the table's function pointer.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <tuple>

#include "beacon/decode.h"
#include "support/beacon_bytes.h"
#include "support/reference/field_readers.h"

namespace qib2 {
namespace {

double ReaderValue(const FrameBuf& buf, const Field& field) {
  switch (field.kind) {
    case FieldKind::kInt32: return *GetLong(buf, field.pos);
    case FieldKind::kUInt32: return *GetULong(buf, field.pos);
    case FieldKind::kUInt16: return *GetUInt(buf, field.pos);
    case FieldKind::kInt16: return *GetInt(buf, field.pos);
    case FieldKind::kFloat32: return static_cast<double>(GetSingle(buf, field.pos));
    case FieldKind::kByte: return buf[static_cast<std::size_t>(field.pos)];
    case FieldKind::kBit: return (buf[static_cast<std::size_t>(field.pos)] >> field.bit) & 1;
  }
  return 0;
}

// The record decoded from the frame buffer, from the stored frame bytes, and one channel at a time
// as a chart reads it: the same bits every way, and the bits of the plain readers and formulas.
void ExpectSameAsReaders(const FrameBuf& buf) {
  BeaconRecord record;
  DecodeBeacon(buf, record);
  BeaconFrame frame;
  CopyBeaconFrame(buf, frame);
  BeaconRecord stored;
  DecodeBeacon(frame, stored);
  ASSERT_EQ(std::memcmp(stored.values.data(), record.values.data(), sizeof record.values), 0);
  ASSERT_EQ(std::tie(stored.FcpuTime, stored.PtbTime, stored.ResetCount),
            std::tie(record.FcpuTime, record.PtbTime, record.ResetCount));
  EXPECT_EQ(DecodeFcpuTime(frame), record.FcpuTime);
  for (int k = kFirstValueChannel; k <= kChannelCount; ++k) {
    ASSERT_EQ(std::bit_cast<std::uint64_t>(ChannelDecoderFor(k)(frame)), std::bit_cast<std::uint64_t>(record.Value(k)))
        << "channel " << k;
  }
  EXPECT_EQ(record.FcpuTime, *GetLong(buf, ChannelAt(1).field.pos));
  EXPECT_EQ(record.PtbTime, *GetLong(buf, ChannelAt(2).field.pos));
  EXPECT_EQ(record.ResetCount, *GetLong(buf, ChannelAt(3).field.pos));
  for (int k = kFirstValueChannel; k <= kChannelCount; ++k) {
    const double plain = ChannelAt(k).formula(ReaderValue(buf, ChannelAt(k).field));
    const double decoded = record.Value(k);
    if (std::isfinite(plain)) {
      ASSERT_EQ(std::bit_cast<std::uint64_t>(decoded), std::bit_cast<std::uint64_t>(plain)) << "channel " << k;
    } else {
      ASSERT_TRUE(std::isnan(decoded)) << "channel " << k;
    }
  }
}

TEST(DecodeEquivalenceTest, SameBitsAsTheReadersAndFormulas) {
  ExpectSameAsReaders(test::BeaconBytes::Nominal().Buffer());
  std::mt19937 random(99);
  for (int i = 0; i < 20000; ++i) {
    FrameBuf buf;
    for (auto& b : buf) b = static_cast<std::uint8_t>(random());
    // Every byte value in every field, extremes included (0x00, 0x7F, 0x80, 0xFF) and floats of
    // every class: random bytes reach them all.
    if (i % 4 == 0) {
      for (auto& b : buf) b = static_cast<std::uint8_t>(std::array{0x00, 0x7F, 0x80, 0xFF}[random() % 4]);
    }
    ExpectSameAsReaders(buf);
    if (testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace qib2
