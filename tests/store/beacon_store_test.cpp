#include "store/beacon_store.h"

#include <gtest/gtest.h>

#include <vector>

#include "beacon/decode.h"
#include "support/beacon_bytes.h"

namespace qib2 {
namespace {

BeaconFrame FrameWithClock(std::int64_t fcpu) {
  return test::BeaconBytes::Nominal().I32(29, static_cast<std::int32_t>(fcpu)).Positions();
}

void Add(BeaconStore& store, std::int64_t fcpu) { store.Add(store.BeaconCount() + 1, FrameWithClock(fcpu)); }

TEST(BeaconStoreTest, KeepsTheFrameBytesAndDecodesThemOnRequest) {
  BeaconStore store;
  const test::BeaconBytes beacon = test::BeaconBytes::Nominal().I32(29, 1362925325).I16(117, -1234);
  store.Add(1, beacon.Positions());
  ASSERT_NE(store.Frame(1), nullptr);
  EXPECT_EQ(*store.Frame(1), beacon.Positions());
  BeaconRecord from_store, from_buffer;
  ASSERT_TRUE(store.Record(1, from_store));
  DecodeBeacon(beacon.Buffer(), from_buffer);
  EXPECT_EQ(from_store.FcpuTime, 1362925325);
  EXPECT_EQ(from_store.Value(38), from_buffer.Value(38));
}

// Three blocks and a bit: the next block is made and faulted in ahead of the load, while the
// frames before it are being filled and read. Handlers may hold a frame while the load goes on.
TEST(BeaconStoreTest, FramesOnBothSidesOfEveryBlockEdgeStayWholeAndInPlace) {
  const std::int64_t edge = BeaconStore::kFramesPerBlock;
  const std::int64_t count = 3 * edge + 5;
  BeaconStore store;
  EXPECT_EQ(store.Frame(1), nullptr);
  std::vector<std::pair<std::int64_t, const BeaconFrame*>> kept;
  for (std::int64_t n = 1; n <= count; ++n) {
    Add(store, n);
    if (n % edge <= 1) kept.emplace_back(n, store.Frame(n));
  }
  EXPECT_EQ(store.BeaconCount(), count);
  for (const auto& [n, frame] : kept) {
    EXPECT_EQ(store.Frame(n), frame);
    EXPECT_EQ(DecodeFcpuTime(*frame), n);
  }
  for (const std::int64_t outside : {std::int64_t{0}, std::int64_t{-3}, count + 1}) {
    EXPECT_EQ(store.Frame(outside), nullptr) << outside;  // room made ahead is not a beacon yet
    BeaconRecord untouched;
    untouched.FcpuTime = 77;
    EXPECT_FALSE(store.Record(outside, untouched));
    EXPECT_EQ(untouched.FcpuTime, 77);
  }
}

// A new load starts from beacon 1; nothing of the last load is ever shown as one of its beacons.
TEST(BeaconStoreTest, ALoadStartsAfreshAndGivesItsMemoryBack) {
  BeaconStore store;
  for (int i = 1; i <= 5; ++i) Add(store, 100 + i);
  store.StartLoad();
  EXPECT_EQ(store.BeaconCount(), 0);
  EXPECT_EQ(store.Frame(1), nullptr);
  Add(store, 7);
  EXPECT_EQ(store.BeaconCount(), 1);
  EXPECT_EQ(DecodeFcpuTime(*store.Frame(1)), 7);
  EXPECT_EQ(store.Frame(2), nullptr);
}

// Reordering moves whole frames along every cycle of the permutation, across block edges too; an
// order of the wrong length leaves the store as it was.
TEST(BeaconStoreTest, ReorderPutsEachFrameWhereTheOrderSays) {
  const std::int64_t edge = BeaconStore::kFramesPerBlock;
  const auto reversed = [](std::int64_t count) {
    std::vector<std::int64_t> order;
    for (std::int64_t i = count - 1; i >= 0; --i) order.push_back(i);
    return order;
  };
  const auto rotated = [](std::int64_t count) {
    std::vector<std::int64_t> order;
    for (std::int64_t i = 0; i < count; ++i) order.push_back((i + 1) % count);
    return order;
  };
  struct Case {
    const char* name;
    std::vector<std::int64_t> order;
  };
  const Case cases[] = {
      {"identity", {0, 1, 2, 3, 4}},
      {"two cycles and a fixed point", {1, 0, 4, 3, 2}},
      {"one long cycle", {3, 0, 4, 1, 2}},
      {"reversed across a block edge", reversed(edge + 7)},
      {"rotated across a block edge", rotated(edge + 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto count = static_cast<std::int64_t>(c.order.size());
    BeaconStore store;
    for (std::int64_t n = 1; n <= count; ++n) Add(store, 1000 + n);
    store.Reorder(c.order);
    ASSERT_EQ(store.BeaconCount(), count);
    for (std::int64_t i = 0; i < count; ++i) {
      ASSERT_EQ(*store.Frame(i + 1), FrameWithClock(1000 + c.order[static_cast<std::size_t>(i)] + 1)) << i;
    }
  }
  BeaconStore store;
  for (std::int64_t n = 1; n <= 3; ++n) Add(store, n);
  store.Reorder(std::vector<std::int64_t>{1, 0});
  for (std::int64_t n = 1; n <= 3; ++n) EXPECT_EQ(DecodeFcpuTime(*store.Frame(n)), n);
}

}  // namespace
}  // namespace qib2
