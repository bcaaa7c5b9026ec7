#include "store/beacon_store.h"

#include <gtest/gtest.h>

#include <vector>

namespace qib2 {
namespace {

void Add(BeaconStore& store, std::int32_t fcpu) {
  store.NextRecord().FcpuTime = fcpu;
  store.Commit();
}

TEST(BeaconStoreTest, GrowsPastAnyLimitWithoutMovingRecords) {
  BeaconStore store;
  EXPECT_EQ(store.Record(1), nullptr);
  Add(store, 1);
  const BeaconRecord* first = store.Record(1);
  for (int i = 2; i <= 12000; ++i) Add(store, i);
  EXPECT_EQ(store.BeaconCount(), 12000);
  EXPECT_EQ(store.Record(1), first);  // handlers may hold a record while the load goes on
  EXPECT_EQ(store.Record(12000)->FcpuTime, 12000);
  EXPECT_EQ(store.Record(0), nullptr);
  EXPECT_EQ(store.Record(-3), nullptr);
}

TEST(BeaconStoreTest, ALoadOverwritesFromOneAndKeepsRecordsAboveItsCount) {
  BeaconStore store;
  for (int i = 1; i <= 5; ++i) Add(store, 100 + i);
  store.StartLoad();
  EXPECT_EQ(store.BeaconCount(), 0);
  Add(store, 7);
  EXPECT_EQ(store.BeaconCount(), 1);
  EXPECT_EQ(store.Record(1)->FcpuTime, 7);
  EXPECT_EQ(store.Record(2)->FcpuTime, 102);
}

TEST(BeaconStoreTest, RecordsOnBothSidesOfEveryBlockEdgeStayWholeAndInPlace) {
  // Three blocks and a bit: the next block is made and faulted in ahead of the load, while the
  // records before it are being filled and read.
  const std::int64_t edge = BeaconStore::kRecordsPerBlock;
  const std::int64_t count = 3 * edge + 5;
  BeaconStore store;
  std::vector<const BeaconRecord*> kept;
  for (std::int64_t n = 1; n <= count; ++n) {
    BeaconRecord& record = store.NextRecord();
    EXPECT_EQ(record.FcpuTime, 0);  // a record no load has reached starts as zeros
    EXPECT_EQ(record.Value(148), 0);
    record.FcpuTime = static_cast<std::int32_t>(n);
    record.Value(148) = static_cast<double>(n) / 2;
    store.Commit();
    if (n % edge <= 1) kept.push_back(store.Record(n));
  }
  for (const BeaconRecord* record : kept) {
    EXPECT_EQ(store.Record(record->FcpuTime), record);
    EXPECT_EQ(record->Value(148), record->FcpuTime / 2.0);
  }
  EXPECT_EQ(store.Record(count)->FcpuTime, count);
  EXPECT_EQ(store.Record(count + 1), nullptr);  // room made ahead is not a record yet

  // A shorter load that ends in the first block leaves the later blocks' records as they were.
  store.StartLoad();
  for (std::int32_t fcpu : {-1, -2}) Add(store, fcpu);
  EXPECT_EQ(store.Record(2)->FcpuTime, -2);
  EXPECT_EQ(store.Record(3)->FcpuTime, 3);
  EXPECT_EQ(store.Record(2 * edge + 1)->FcpuTime, 2 * edge + 1);
}

TEST(BeaconStoreTest, CountRisesOnlyWhenTheRecordIsComplete) {
  BeaconStore store;
  BeaconRecord& next = store.NextRecord();
  next.FcpuTime = 5;
  EXPECT_EQ(store.BeaconCount(), 0);
  store.Commit();
  EXPECT_EQ(store.BeaconCount(), 1);
}

}  // namespace
}  // namespace qib2
