// The store's limits scan, split into groups of channels on several threads, against one
// LimitSummary fed every beacon in order: the split must give exactly the same violations.

#include <gtest/gtest.h>

#include <QBuffer>
#include <sstream>
#include <string>

#include "beacon/channel_table.h"
#include "beacon/limits_file.h"
#include "gen_capture/capture_generator.h"
#include "load/capture_loader.h"
#include "store/limit_scan.h"

namespace qib2 {
namespace {

void Fill(BeaconStore& store, std::int64_t beacons) {
  std::ostringstream out;
  // With the generator's oddities: late beacons, values beyond a sensor.
  gen::GenerateCapture({.seed = 7, .beacons = beacons, .edge_cases = true}, out);
  QByteArray bytes = QByteArray::fromStdString(out.str());
  QBuffer buffer(&bytes);
  ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
  CaptureLoader loader;
  BeaconSink* const sinks[] = {&store};
  loader.StartLoad();
  loader.Read(buffer, sinks);
}

// Every value channel limited, persistences 1 to 4, so that runs and late beacons matter.
LimitsTable EveryChannel() {
  std::string text;
  for (int k = kFirstValueChannel; k <= kChannelCount; ++k) {
    text += std::to_string(k) + " -10 0 10 20 " + std::to_string(k % 4 + 1) + "\n";
  }
  return ParseLimits(text).limits;
}

std::vector<LimitViolation> InOnePass(const BeaconStore& store, const LimitsTable& limits) {
  LimitSummary summary(limits);
  for (std::int64_t n = 1; n <= store.BeaconCount(); ++n) summary.Add(n, *store.Frame(n));
  return summary.Violations();
}

void ExpectSame(const std::vector<LimitViolation>& scanned, const std::vector<LimitViolation>& expected) {
  ASSERT_EQ(scanned.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].channel);
    EXPECT_EQ(scanned[i].channel, expected[i].channel);
    EXPECT_EQ(scanned[i].first_beacon, expected[i].first_beacon);
    EXPECT_EQ(scanned[i].first_fcpu_time, expected[i].first_fcpu_time);
    EXPECT_EQ(scanned[i].last_beacon, expected[i].last_beacon);
    EXPECT_EQ(scanned[i].last_fcpu_time, expected[i].last_fcpu_time);
    EXPECT_EQ(scanned[i].count, expected[i].count);
    EXPECT_EQ(scanned[i].worst_value, expected[i].worst_value);
    EXPECT_EQ(scanned[i].worst.state, expected[i].worst.state);
    EXPECT_EQ(scanned[i].red, expected[i].red);
  }
}

TEST(LimitScanTest, ChannelGroupsOnSeveralThreadsGiveWhatOnePassGives) {
  BeaconStore store;
  // Enough beacons that the scan splits the channels among threads.
  Fill(store, 30'000);
  ASSERT_GT(store.BeaconCount(), 20'000);
  const LimitsTable every = EveryChannel();
  const std::vector<LimitViolation> expected = InOnePass(store, every);
  ASSERT_GT(expected.size(), 50U);
  ExpectSame(ScanLimits(store, every), expected);

  // A few channels far apart, and one alone.
  const LimitsTable some = {every[0], every[40], every[144]};
  ExpectSame(ScanLimits(store, some), InOnePass(store, some));
  ExpectSame(ScanLimits(store, {every[70]}), InOnePass(store, {every[70]}));
}

TEST(LimitScanTest, NoLimitsOrNoBeaconsGiveNoViolation) {
  BeaconStore store;
  EXPECT_TRUE(ScanLimits(store, EveryChannel()).empty());
  Fill(store, 50);
  EXPECT_TRUE(ScanLimits(store, {}).empty());
  ExpectSame(ScanLimits(store, EveryChannel()), InOnePass(store, EveryChannel()));
}

}  // namespace
}  // namespace qib2
