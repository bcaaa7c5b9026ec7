#include "store/csv_pipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "store/csv_export.h"
#include "support/fixtures.h"

namespace qib2 {
namespace {

using namespace std::chrono_literals;

// Records that differ from line to line, enough of them to fill many batches. Runs of records
// with huge values (slow to write exactly) alternate with runs of small ones, so that a later
// batch is often formatted before an earlier one.
std::vector<BeaconRecord> Records(int count) {
  std::vector<BeaconRecord> records(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    BeaconRecord& r = records[static_cast<std::size_t>(i)];
    r.FcpuTime = 1362925325 + 37 * i;
    const double scale = (i / 1000) % 2 ? 1 : 1e20;
    for (std::size_t k = 0; k < r.values.size(); ++k) r.values[k] = ((i * 7 + static_cast<int>(k)) * 0.125 - 50) * scale;
  }
  return records;
}

class CsvPipelineTest : public testing::Test {
 protected:
  std::string Expected(const std::vector<BeaconRecord>& records) const {
    std::string text;
    for (const BeaconRecord& r : records) AppendCsvLine(text, r, formats_);
    return text;
  }

  TextFormats formats_{test::CLocale()};
};

// However many workers share the batches (none: the caller formats them itself), the writer
// sees the lines in record order, from one thread at a time.
TEST_F(CsvPipelineTest, WriterGetsEveryLineInOrderOneCallAtATime) {
  const std::vector<BeaconRecord> records = Records(5000);
  const std::string expected = Expected(records);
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
      for (const BeaconRecord& r : records) pipeline.Add(r);
      EXPECT_TRUE(pipeline.Finish());
    }
    EXPECT_FALSE(overlapped) << workers << " workers";
    EXPECT_TRUE(written == expected) << workers << " workers";
  }
}

TEST_F(CsvPipelineTest, FinishWithoutRecordsWritesNothing) {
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
  for (const BeaconRecord& r : Records(6000)) pipeline.Add(r);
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
    for (const BeaconRecord& r : Records(1200)) pipeline.Add(r);  // fewer batches than are in flight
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
    CsvWriter writer(formats_);
    ASSERT_TRUE(writer.Open(path));
    for (const BeaconRecord& r : Records(6000)) writer.Add(r);
  }
  EXPECT_EQ(test::ReadAll(path), "old contents");
  EXPECT_EQ(test::FilesIn(QFileInfo(path).path()), QStringList{"pass.csv"});
}

}  // namespace
}  // namespace qib2
