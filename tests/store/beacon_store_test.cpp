#include "store/beacon_store.h"

#include <gtest/gtest.h>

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
