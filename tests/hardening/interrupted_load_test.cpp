// A load stopped in its middle, as Exit or a new File > Open stops it while the load yields. The
// CSV export has by then already written megabytes into its temporary file.

#include <QFileInfo>
#include <gtest/gtest.h>

#include "hardening_support.h"

namespace qib2 {
namespace {

class InterruptedLoadTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // About 6 MB of capture and 18 MB of CSV: the writer flushes every MiB, so a stop after
    // 5000 beacons meets a temporary file of several MiB.
    capture_dir_ = new test::TempDir;
    bytes_ = new std::string(test::GeneratedCapture(kBeacons, 77));
    capture_ = capture_dir_->Write("big pass.kss", *bytes_);
  }
  static void TearDownTestSuite() {
    delete capture_dir_;
    delete bytes_;
  }

  static LoadOptions StopAfter(std::int64_t beacons, LoadProgress* seen) {
    LoadOptions options;
    options.yield_interval = std::chrono::milliseconds(0);
    options.yield = [beacons, seen](const LoadProgress& progress) {
      *seen = progress;
      return progress.beacons < beacons;
    };
    return options;
  }

  static constexpr std::int64_t kBeacons = 20000;
  static inline test::TempDir* capture_dir_ = nullptr;
  static inline std::string* bytes_ = nullptr;
  static inline QString capture_;
};

TEST_F(InterruptedLoadTest, StopLeavesNoCsvAndNoTemporaryFile) {
  const QString folder = QFileInfo(capture_).path();
  for (const bool with_store : {true, false}) {
    SCOPED_TRACE(with_store ? "window load" : "batch load");
    CaptureLoader loader;
    BeaconStore store;
    LoadProgress seen;
    const LoadResult result = test::LoadWithStore(loader, with_store ? &store : nullptr, capture_, TextFormats(test::CLocale()),
                                                  StopAfter(5000, &seen));
    EXPECT_EQ(result.status, LoadStatus::kStopped);
    EXPECT_GE(seen.beacons, 5000);
    EXPECT_LT(seen.bytes_read, seen.total_bytes);
    EXPECT_EQ(test::FilesIn(folder), QStringList{"big pass.kss"});
  }
}

TEST_F(InterruptedLoadTest, StopKeepsTheEarlierCsvWhole) {
  CaptureLoader loader;
  BeaconStore store;
  const TextFormats formats(test::CLocale());
  ASSERT_TRUE(test::LoadWithStore(loader, &store, capture_, formats).csv.written);
  const QString csv = OutputPath(capture_, u".csv");
  const std::string earlier = test::ReadAll(csv);
  LoadProgress seen;
  EXPECT_EQ(test::LoadWithStore(loader, &store, capture_, formats, StopAfter(12000, &seen)).status, LoadStatus::kStopped);
  EXPECT_EQ(test::ReadAll(csv), earlier);
  EXPECT_EQ(test::FilesIn(QFileInfo(capture_).path()), (QStringList{"big pass.csv", "big pass.kss"}));
  ASSERT_TRUE(QFile::remove(csv));
}

// A new load on the same loader after a stopped one, as a second File > Open does: the stopped
// load leaves no escape, no half-cut frame and no count behind.
TEST_F(InterruptedLoadTest, LoadAfterAStoppedLoadStartsClean) {
  CaptureLoader loader;
  BeaconStore store;
  const TextFormats formats(test::CLocale());
  LoadProgress seen;
  ASSERT_EQ(test::LoadWithStore(loader, &store, capture_, formats, StopAfter(3000, &seen)).status, LoadStatus::kStopped);
  QFile file(capture_);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  BeaconSink* const sinks[] = {&store};
  store.StartLoad();
  loader.StartLoad();
  const LoadResult again = loader.Read(file, sinks);
  EXPECT_EQ(again.status, LoadStatus::kDone);
  EXPECT_EQ(again.tally.beacons, kBeacons);
  EXPECT_EQ(store.BeaconCount(), kBeacons);
}

}  // namespace
}  // namespace qib2
