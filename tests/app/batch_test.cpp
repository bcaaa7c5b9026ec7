#include "app/batch.h"

#include <gtest/gtest.h>

#include <sstream>

#include <QFile>

#include "files/csv_line.h"
#include "files/tlm_report.h"
#include "gen_capture/capture_generator.h"
#include "load/capture_loader.h"
#include "store/beacon_store.h"
#include "support/fixtures.h"

namespace qib2 {
namespace {

struct BatchOutput {
  int code;
  std::string out, err;
};

BatchOutput RunOnce(const BatchRequest& request, const QLocale& locale = test::CLocale()) {
  std::ostringstream out, err;
  const int code = RunBatch(request, TextFormats(locale), out, err);
  return {code, out.str(), err.str()};
}

class BatchTest : public testing::Test {
 protected:
  void SetUp() override {
    std::ostringstream bytes;
    stats_ = gen::GenerateCapture({.seed = 2013, .beacons = 40}, bytes);
    capture_ = dir_.Write("pass1.kss", bytes.str());
  }
  test::TempDir dir_;
  QString capture_;
  gen::GenStats stats_;
};

TEST_F(BatchTest, WritesTheCsvAndTheReportOfBeaconN) {
  for (const QLocale& locale : {test::CLocale(), test::UsLocale(), test::GermanLocale()}) {
    const BatchOutput run = RunOnce({{capture_}, 12}, locale);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, capture_.toStdString() + ": 40 beacons in " +
                           std::to_string(stats_.beacons + stats_.other_frames + stats_.cmd9_frames) +
                           " frames, CSV written to " + dir_.Path("pass1.csv").toStdString() + ", report written to " +
                           dir_.Path("pass1.tlm").toStdString() + "\n");

    // The same bytes the window path gives: the store, then record 12 as the window shows it.
    CaptureLoader loader;
    BeaconStore store;
    BeaconSink* const sinks[] = {&store};
    const TextFormats formats(locale);
    QFile file(capture_);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    loader.StartLoad();
    loader.Read(file, sinks);  // no CSV sink: the file on disk stays the batch command's
    std::string expected_csv = CsvHeaderLine();
    BeaconRecord record;
    for (std::int64_t n = 1; store.Record(n, record); ++n) expected_csv += test::CsvLine(record, formats);
    EXPECT_EQ(test::ReadAll(dir_.Path("pass1.csv")), expected_csv);
    ASSERT_TRUE(store.Record(12, record));
    EXPECT_EQ(test::ReadAll(dir_.Path("pass1.tlm")), ReportText(ShownRecord(record, formats)));
  }
}

TEST_F(BatchTest, SummarySaysWhatEachLoadFound) {
  BatchRequest request{{capture_}, std::nullopt};
  request.summary = true;
  const BatchOutput run = RunOnce(request);
  EXPECT_EQ(run.code, 0) << run.err;
  const std::string second_line = run.out.substr(run.out.find('\n') + 1);
  EXPECT_EQ(second_line, capture_.toStdString() + ": found 40 beacons, " + std::to_string(stats_.other_frames) +
                             " frames of other stations, " + std::to_string(stats_.cmd9_frames) +
                             " command-9 frames, 0 frames too short for a beacon, 0 bytes outside any frame\n");
}

TEST_F(BatchTest, FailuresAreNamedAndMakeTheExitCodeNonZero) {
  const BatchOutput missing = RunOnce({{dir_.Path("missing.kss"), capture_}, std::nullopt});
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("missing.kss: cannot load: Error # 53: File not found"), std::string::npos);
  EXPECT_NE(missing.out.find("40 beacons"), std::string::npos);  // the next capture still loads

  const BatchOutput beyond = RunOnce({{capture_}, std::int64_t{41}});
  EXPECT_EQ(beyond.code, 1);
  EXPECT_NE(beyond.err.find("no beacon #41 (40 beacons)"), std::string::npos);
  EXPECT_FALSE(test::Exists(dir_.Path("pass1.tlm")));
}

}  // namespace
}  // namespace qib2
