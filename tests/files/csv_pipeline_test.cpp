#include "files/csv_pipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "beacon/decode.h"
#include "files/csv_writer.h"
#include "support/fixtures.h"

namespace qib2 {
namespace {

using namespace std::chrono_literals;

// Beacons that differ from line to line, enough of them to fill many batches. Runs of beacons
// with huge values (slow to write exactly) alternate with runs of small ones, so that a later
// batch is often formatted before an earlier one.
std::vector<BeaconFrame> Frames(int count) {
  std::vector<BeaconFrame> frames;
  for (int i = 0; i < count; ++i) {
    test::BeaconBytes beacon = test::BeaconBytes::Nominal();
    beacon.I32(29, 1362925325 + 37 * i).U16(57, static_cast<std::uint16_t>(7 * i)).I16(117, static_cast<std::int16_t>(i));
    if ((i / 1000) % 2 == 0) beacon.F32(101, 1e30F * static_cast<float>(i % 7 + 1));
    frames.push_back(beacon.Positions());
  }
  return frames;
}

class CsvPipelineTest : public testing::Test {
 protected:
  std::string Expected(const std::vector<BeaconFrame>& frames) const {
    std::string text;
    BeaconRecord record;
    for (const BeaconFrame& frame : frames) {
      DecodeBeacon(frame, record);
      text += test::CsvLine(record, formats_);
    }
    return text;
  }

  TextFormats formats_{test::CLocale()};
};

// However many workers share the batches (none: the caller formats them itself), the writer
// sees the lines in beacon order, from one thread at a time.
TEST_F(CsvPipelineTest, WriterGetsEveryLineInOrderOneCallAtATime) {
  const std::vector<BeaconFrame> frames = Frames(5000);
  const std::string expected = Expected(frames);
  for (const unsigned workers : {0u, 1u, 3u}) {
    std::string written;
    std::atomic<int> inside{0};
    bool overlapped = false;
    {
      CsvPipeline pipeline(
          formats_,
          [&](std::string_view text) {
            if (inside.fetch_add(1) != 0) overlapped = true;
            written += text;
            std::this_thread::yield();
            inside.fetch_sub(1);
            return true;
          },
          workers);
      for (const BeaconFrame& frame : frames) pipeline.Add(frame);
      EXPECT_TRUE(pipeline.Finish());
    }
    EXPECT_FALSE(overlapped) << workers << " workers";
    EXPECT_TRUE(written == expected) << workers << " workers";
  }
}

TEST_F(CsvPipelineTest, FinishWithoutBeaconsWritesNothing) {
  int calls = 0;
  CsvPipeline pipeline(formats_, [&](std::string_view) { return ++calls, true; });
  EXPECT_TRUE(pipeline.Finish());
  EXPECT_EQ(calls, 0);
}

// After a failed write nothing more is written, the caller is never left waiting, and Finish
// reports the failure.
TEST_F(CsvPipelineTest, FailedWriteStopsTheWritingButNotTheCaller) {
  std::atomic<int> calls{0};
  CsvPipeline pipeline(formats_, [&](std::string_view) { return ++calls < 2; });
  for (const BeaconFrame& frame : Frames(6000)) pipeline.Add(frame);
  EXPECT_FALSE(pipeline.Finish());
  EXPECT_EQ(calls, 2);
}

// A writer stuck on a slow disk: the caller's wait asks keep_waiting, and a "no" ends it at once.
TEST_F(CsvPipelineTest, FinishReturnsWhenTheCallerStopsWaiting) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  int asked = 0;
  {
    CsvPipeline pipeline(formats_, [&](std::string_view) {
      released.wait();
      return true;
    });
    for (const BeaconFrame& frame : Frames(1200)) pipeline.Add(frame);  // fewer batches than are in flight
    EXPECT_FALSE(pipeline.Finish([&] { return ++asked < 3; }, 1ms));
    EXPECT_EQ(asked, 3);
    release.set_value();  // the stuck write returns; the pipeline then stops without writing more
  }
}

// A load stopped with many batches in flight: the export leaves neither a new file nor a
// temporary one, and the earlier file stays whole.
TEST_F(CsvPipelineTest, DroppedExportWithBatchesInFlightLeavesTheOldFile) {
  test::TempDir dir;
  const QString path = dir.Write("pass.csv", std::string("old contents"));
  {
    CsvWriter writer(formats_, path);
    std::int64_t n = 0;
    for (const BeaconFrame& frame : Frames(6000)) writer.Add(++n, frame);
  }
  EXPECT_EQ(test::ReadAll(path), "old contents");
  EXPECT_EQ(test::FilesIn(QFileInfo(path).path()), QStringList{"pass.csv"});
}

}  // namespace
}  // namespace qib2
