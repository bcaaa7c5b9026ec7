/*
 * Runs whole loads from a capture file to its CSV. A test writes a capture into a temporary
 * folder, passes it through the loader, and compares the returned result, the records in the store
 * and the CSV beside the capture. Captures are either joined from single KISS frames or made by
 * the generator, whose own counts then serve as the expected values. Further tests cover open and
 * export errors, stopping early, and loading without a store.
 */
#include "capture/load_driver.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <sstream>

#include "gen_capture/capture_generator.h"
#include "store/csv_export.h"
#include "support/fixtures.h"

namespace qib2 {
namespace {

using test::Bytes;

// GoogleTest builds a new fixture for each test, but the loads within one test share the loader
// and the store, so a later load also shows whether an earlier one left something behind.
class LoadDriverTest : public testing::Test {
 protected:
  LoadResult Load(const QString& path, const LoadOptions& options = {}) {
    return loader_.Load(path, &store_, formats_, options);
  }
  QString WriteCapture(const QString& name, const Bytes& bytes) { return dir_.Write(name, bytes); }
  static Bytes Beacon(std::int32_t fcpu) {
    auto positions = test::NominalBeacon();
    // Position 29 holds the time that comes back as FcpuTime. Giving each beacon its own time lets
    // a test tell the records apart and check their order.
    gen::PutU32(positions, 29, static_cast<std::uint32_t>(fcpu));
    return test::Kiss(positions);
  }
  static std::string Generated(const gen::GenOptions& options, gen::GenStats* stats = nullptr) {
    std::ostringstream out;
    const gen::GenStats s = gen::GenerateCapture(options, out);
    if (stats) *stats = s;
    return out.str();
  }

  test::TempDir dir_;
  CaptureLoader loader_;
  BeaconStore store_;
  TextFormats formats_{test::CLocale()};
};

TEST_F(LoadDriverTest, DecodesBeaconsInFileOrderAndWritesTheCsv) {
  const QString path = WriteCapture("pass1.kss", test::Concat({Beacon(1000), Beacon(2000), Beacon(3000)}));
  const LoadResult result = Load(path);
  ASSERT_EQ(result.status, LoadStatus::kDone);
  EXPECT_EQ(result.beacons, 3);
  EXPECT_EQ(result.frames, 3);
  EXPECT_EQ(store_.BeaconCount(), 3);
  EXPECT_EQ(store_.Record(3)->FcpuTime, 3000);
  ASSERT_TRUE(result.csv.written) << result.csv.error.toStdString();
  EXPECT_EQ(result.csv.path, dir_.Path("pass1.csv"));
  // The expected text comes from the same line writer as the export, so this comparison covers the
  // header, the number of lines and their order, not the number and date formatting itself.
  std::string expected = CsvHeaderLine();
  for (std::int64_t n = 1; n <= 3; ++n) AppendCsvLine(expected, *store_.Record(n), formats_);
  EXPECT_EQ(test::ReadAll(result.csv.path), expected);
}

TEST_F(LoadDriverTest, EndOfFileRules) {
  const Bytes beacon = Beacon(1000);
  // The closing FEND as the file's last byte still counts; a frame cut short by the end does not.
  Bytes cut_short = test::Concat({beacon, beacon});
  cut_short.pop_back();
  struct Case { const char* name; Bytes bytes; std::int64_t beacons; };
  const Case cases[] = {
      {"closing FEND is the last byte", beacon, 1},
      {"file ends inside the second beacon", cut_short, 1},
      {"empty file", {}, 0},
      {"only FENDs", Bytes(1000, kFend), 0},
      {"no FEND at all", Bytes(5000, 0x41), 0},
  };
  // The cases reuse one loader and one file name. The empty file follows the one that ends inside
  // a beacon, so a frame left open by the earlier load would show up here.
  for (const Case& c : cases) {
    const LoadResult result = Load(WriteCapture("cap.kss", c.bytes));
    ASSERT_EQ(result.status, LoadStatus::kDone) << c.name;
    EXPECT_EQ(result.beacons, c.beacons) << c.name;
  }
}

TEST_F(LoadDriverTest, NoBeaconWritesTheHeaderAlone) {
  const LoadResult result = Load(WriteCapture("empty.kss", Bytes{}));
  EXPECT_EQ(result.status, LoadStatus::kDone);
  EXPECT_EQ(test::ReadAll(dir_.Path("empty.csv")), CsvHeaderLine());
}

TEST_F(LoadDriverTest, ShortQibFrameIsNeitherJudgedNorDecodedOnStaleBytes) {
  auto positions = test::NominalBeacon();
  const Bytes short_frame = test::Kiss(std::span(positions).first(100));
  // Two FENDs in a row after a beacon: an empty frame that sees the beacon's bytes behind it.
  const LoadResult result = Load(WriteCapture("cap.kss", test::Concat({Beacon(5), short_frame, test::MakeBytes({kFend, kFend})})));
  EXPECT_EQ(result.beacons, 1);
  // The beacon, the 100-position frame and the empty frame all count as frames, though only the
  // first is a beacon.
  EXPECT_EQ(result.frames, 3);
}

TEST_F(LoadDriverTest, OverlongFrameDoesNotEndTheLoad) {
  Bytes overlong{kFend};
  // These 5000 bytes between two FENDs are far longer than a beacon. The reader must get past them
  // and still find the beacon that follows.
  overlong.insert(overlong.end(), 5000, 0x11);
  overlong.push_back(kFend);
  const LoadResult result = Load(WriteCapture("cap.kss", test::Concat({overlong, Beacon(9)})));
  ASSERT_EQ(result.status, LoadStatus::kDone);
  EXPECT_EQ(result.beacons, 1);
}

TEST_F(LoadDriverTest, OpenErrors) {
  // A folder with a capture's name exists but cannot be read as a file, so it must give the path
  // access error instead of file not found.
  ASSERT_TRUE(QDir().mkpath(dir_.Path("folder.kss")));
  struct Case { QString path; int number; };
  for (const Case& c : {Case{dir_.Path("missing.kss"), kErrorFileNotFound}, Case{dir_.Path("folder.kss"), kErrorPathAccess}}) {
    const LoadResult result = Load(c.path);
    EXPECT_EQ(result.status, LoadStatus::kOpenError);
    EXPECT_EQ(result.error_number, c.number);
    // A failed open must not leave a CSV behind.
    EXPECT_FALSE(test::Exists(OutputPath(c.path, u".csv")));
  }
  const LoadResult missing = Load("/no/such/pass.kss");
  // The message is compared exactly, including its spelling and its \r\n line ends.
  EXPECT_EQ(OpenErrorText("/no/such/pass.kss", missing),
            "The following error with /no/such/pass.kss occured: \r\nError # 53\r\nFile not found");
}

// The same CSV failure is reported in two ways. Without a beacon the load itself ends as an open
// error; with one it finishes as done, keeps the record in the store and puts the reason in
// csv.error.
TEST_F(LoadDriverTest, CsvFailureBeforeFirstBeaconIsAnOpenErrorAfterItIsReported) {
  ASSERT_TRUE(QDir().mkpath(dir_.Path("pass.csv")));  // a folder sits where the CSV goes
  const LoadResult none = Load(WriteCapture("pass.kss", Bytes{}));
  EXPECT_EQ(none.status, LoadStatus::kOpenError);
  EXPECT_EQ(none.error_number, kErrorPathAccess);

  const LoadResult some = Load(WriteCapture("pass.kss", Beacon(1)));
  EXPECT_EQ(some.status, LoadStatus::kDone);
  EXPECT_EQ(some.beacons, 1);
  EXPECT_FALSE(some.csv.written);
  EXPECT_FALSE(some.csv.error.isEmpty());
  EXPECT_EQ(store_.BeaconCount(), 1);
}

// The capture already ends in .csv, so its export path is the capture itself. The beacon is still
// decoded, but the export is refused and the capture's bytes stay as they were.
TEST_F(LoadDriverTest, CaptureNamedLikeItsExportIsNeverReplaced) {
  const Bytes bytes = Beacon(1);
  const QString path = WriteCapture("pass.csv", bytes);
  const LoadResult result = Load(path);
  EXPECT_EQ(result.beacons, 1);
  EXPECT_FALSE(result.csv.written);
  EXPECT_EQ(test::ReadAll(path), std::string(bytes.begin(), bytes.end()));
}

TEST_F(LoadDriverTest, EarlierCsvSurvivesAFailedExport) {
  const QString capture = WriteCapture("pass.kss", Beacon(1));
  ASSERT_TRUE(Load(capture).csv.written);
  const std::string first = test::ReadAll(dir_.Path("pass.csv"));
  // With an interval of zero the load yields at the first chance, and the false returned by yield
  // stops it before a new CSV can replace the old one.
  LoadOptions stop_at_once;
  stop_at_once.yield_interval = std::chrono::milliseconds(0);
  stop_at_once.yield = [](const LoadProgress&) { return false; };
  EXPECT_EQ(Load(capture, stop_at_once).status, LoadStatus::kStopped);
  EXPECT_EQ(test::ReadAll(dir_.Path("pass.csv")), first);
  // The folder listing also shows that the stopped export leaves no partial file.
  EXPECT_EQ(test::FilesIn(QFileInfo(capture).path()), (QStringList{"pass.csv", "pass.kss"}));
}

TEST_F(LoadDriverTest, YieldsOnlyBetweenFramesAndSeesCompleteRecords) {
  gen::GenStats stats;
  const QString path = dir_.Write("gen.kss", Generated({.seed = 7, .beacons = 3000}, &stats));
  LoadOptions options;
  options.yield_interval = std::chrono::milliseconds(0);
  std::int64_t yields = 0;
  std::int64_t last_count = 0;
  // Runs in the middle of the load. The progress count must match the store and never fall, so
  // code that reads the store during a yield sees as many records as it is told about.
  options.yield = [&](const LoadProgress& progress) {
    ++yields;
    EXPECT_FALSE(loader_.Frames().InFrame());
    EXPECT_EQ(progress.beacons, store_.BeaconCount());
    EXPECT_GE(store_.BeaconCount(), last_count);
    last_count = store_.BeaconCount();
    return true;
  };
  const LoadResult result = Load(path, options);
  EXPECT_EQ(result.beacons, stats.beacons);
  // The zero interval makes the load yield more often than there are beacons, so the checks inside
  // the callback have run many times.
  EXPECT_GT(yields, stats.beacons);
}

// Generated captures cross the reader's chunk boundaries and hold escapes, other stations,
// command byte 9 frames and oddities; the load finds exactly the beacons the generator wrote.
TEST_F(LoadDriverTest, CountsExactlyTheGeneratedBeacons) {
  for (const bool edge_cases : {false, true}) {
    gen::GenStats stats;
    const std::string bytes = Generated({.seed = 11, .beacons = 5000, .edge_cases = edge_cases}, &stats);
    // Keeps the capture above 1048576 bytes, so that it stays large enough to be read in several
    // chunks.
    ASSERT_GT(bytes.size(), std::size_t{1} << 20);
    const LoadResult result = Load(dir_.Write("gen.kss", bytes));
    EXPECT_EQ(result.beacons, stats.beacons);
    // Oddities include frames lost to junk before them, which are never cut.
    if (!edge_cases) {
      // Without oddities each generated frame is cut, so the total is beacons plus other stations'
      // frames plus command byte 9 frames.
      EXPECT_EQ(result.frames, stats.beacons + stats.other_frames + stats.cmd9_frames);
    }
  }
}

TEST_F(LoadDriverTest, StoreAndStreamGiveTheSameCsv) {
  const QString path = dir_.Write("gen.kss", Generated({.seed = 3, .beacons = 500}));
  ASSERT_TRUE(Load(path).csv.written);
  // Read before the second load, which writes to the same gen.csv.
  const std::string stored = test::ReadAll(dir_.Path("gen.csv"));
  std::int64_t seen = 0;
  LoadOptions options;
  // Beacon numbers start at 1 and rise by one. The final check of seen against 500 is needed
  // because a callback that never ran would fail nothing here.
  options.on_beacon = [&](std::int64_t n, const BeaconRecord&) { EXPECT_EQ(n, ++seen); };
  // A null store is allowed: the records then reach only the callback and the CSV.
  ASSERT_TRUE(loader_.Load(path, nullptr, formats_, options).csv.written);
  EXPECT_EQ(test::ReadAll(dir_.Path("gen.csv")), stored);
  EXPECT_EQ(seen, 500);
}

}  // namespace
}  // namespace qib2
