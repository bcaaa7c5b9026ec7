#include "load/capture_loader.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <algorithm>
#include <cstring>
#include <QDir>
#include <QFile>
#include <sstream>

#include "beacon/decode.h"
#include "files/csv_line.h"
#include "files/output_name.h"
#include "gen_capture/capture_generator.h"
#include "store/beacon_store.h"
#include "support/fixtures.h"

namespace qib2 {
namespace {

using test::Bytes;

class CaptureLoaderTest : public testing::Test {
 protected:
  LoadResult Load(const QString& path, const LoadOptions& options = {}) {
    store_.StartLoad();
    BeaconSink* const sinks[] = {&store_};
    return LoadCapture(loader_, path, formats_, sinks, options);
  }
  QString WriteCapture(const QString& name, const Bytes& bytes) { return dir_.Write(name, bytes); }
  static Bytes Beacon(std::int32_t fcpu) { return test::BeaconBytes::Nominal().I32(29, fcpu).Kiss(); }
  std::int32_t StoredClock(std::int64_t n) const { return DecodeFcpuTime(*store_.Frame(n)); }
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

TEST_F(CaptureLoaderTest, DecodesBeaconsInFileOrderAndWritesTheCsv) {
  const QString path = WriteCapture("pass1.kss", test::Concat({Beacon(1000), Beacon(2000), Beacon(3000)}));
  const LoadResult result = Load(path);
  ASSERT_EQ(result.status, LoadStatus::kDone);
  EXPECT_EQ(result.tally.beacons, 3);
  EXPECT_EQ(result.tally.frames, 3);
  EXPECT_EQ(store_.BeaconCount(), 3);
  EXPECT_EQ(StoredClock(3), 3000);
  ASSERT_TRUE(result.csv.written) << result.csv.error.toStdString();
  EXPECT_EQ(result.csv.path, dir_.Path("pass1.csv"));
  std::string expected = CsvHeaderLine();
  BeaconRecord record;
  for (std::int64_t n = 1; store_.Record(n, record); ++n) expected += test::CsvLine(record, formats_);
  EXPECT_EQ(test::ReadAll(result.csv.path), expected);
}

TEST_F(CaptureLoaderTest, EndOfFileRules) {
  const Bytes beacon = Beacon(1000);
  // The closing FEND as the file's last byte still counts; a frame cut short by the end does not.
  Bytes cut_short = test::Concat({beacon, beacon});
  cut_short.pop_back();
  struct Case {
    const char* name;
    Bytes bytes;
    std::int64_t beacons;
  };
  const Case cases[] = {
      {"closing FEND is the last byte", beacon, 1},
      {"file ends inside the second beacon", cut_short, 1},
      {"empty file", {}, 0},
      {"only FENDs", Bytes(1000, kFend), 0},
      {"no FEND at all", Bytes(5000, 0x41), 0},
  };
  for (const Case& c : cases) {
    const LoadResult result = Load(WriteCapture("cap.kss", c.bytes));
    ASSERT_EQ(result.status, LoadStatus::kDone) << c.name;
    EXPECT_EQ(result.tally.beacons, c.beacons) << c.name;
  }
}

TEST_F(CaptureLoaderTest, NoBeaconWritesTheHeaderAlone) {
  const LoadResult result = Load(WriteCapture("empty.kss", Bytes{}));
  EXPECT_EQ(result.status, LoadStatus::kDone);
  EXPECT_EQ(test::ReadAll(dir_.Path("empty.csv")), CsvHeaderLine());
}

TEST_F(CaptureLoaderTest, ShortQibFrameIsNeitherJudgedNorDecodedOnStaleBytes) {
  const test::BeaconBytes beacon = test::BeaconBytes::Nominal();
  const Bytes short_frame = test::Kiss(std::span(beacon.Positions()).first(100));
  // Two FENDs in a row after a beacon: an empty frame that sees the beacon's bytes behind it.
  const LoadResult result =
      Load(WriteCapture("cap.kss", test::Concat({Beacon(5), short_frame, test::MakeBytes({kFend, kFend})})));
  EXPECT_EQ(result.tally.beacons, 1);
  EXPECT_EQ(result.tally.frames, 3);
  EXPECT_EQ(result.tally.too_short, 2);
}

TEST_F(CaptureLoaderTest, OverlongFrameDoesNotEndTheLoad) {
  Bytes overlong{kFend};
  overlong.insert(overlong.end(), 5000, 0x11);
  overlong.push_back(kFend);
  const LoadResult result = Load(WriteCapture("cap.kss", test::Concat({overlong, Beacon(9)})));
  ASSERT_EQ(result.status, LoadStatus::kDone);
  EXPECT_EQ(result.tally.beacons, 1);
}

TEST_F(CaptureLoaderTest, OpenErrors) {
  ASSERT_TRUE(QDir().mkpath(dir_.Path("folder.kss")));
  struct Case {
    QString path;
    int number;
  };
  for (const Case& c : {Case{dir_.Path("missing.kss"), kErrorFileNotFound}, Case{dir_.Path("folder.kss"), kErrorPathAccess}}) {
    const LoadResult result = Load(c.path);
    EXPECT_EQ(result.status, LoadStatus::kOpenError);
    EXPECT_EQ(result.error.number, c.number);
    EXPECT_FALSE(test::Exists(OutputPath(c.path, u".csv")));
  }
  const LoadResult missing = Load("/no/such/pass.kss");
  EXPECT_EQ(OpenErrorText("/no/such/pass.kss", missing.error),
            "The following error with /no/such/pass.kss occured: \r\nError # 53\r\nFile not found");
}

TEST_F(CaptureLoaderTest, CsvFailureBeforeFirstBeaconIsAnOpenErrorAfterItIsReported) {
  ASSERT_TRUE(QDir().mkpath(dir_.Path("pass.csv")));  // a folder sits where the CSV goes
  const LoadResult none = Load(WriteCapture("pass.kss", Bytes{}));
  EXPECT_EQ(none.status, LoadStatus::kOpenError);
  EXPECT_EQ(none.error.number, kErrorPathAccess);

  const LoadResult some = Load(WriteCapture("pass.kss", Beacon(1)));
  EXPECT_EQ(some.status, LoadStatus::kDone);
  EXPECT_EQ(some.tally.beacons, 1);
  EXPECT_FALSE(some.csv.written);
  EXPECT_FALSE(some.csv.error.isEmpty());
  EXPECT_EQ(store_.BeaconCount(), 1);
}

TEST_F(CaptureLoaderTest, CaptureNamedLikeItsExportIsNeverReplaced) {
  const Bytes bytes = Beacon(1);
  const QString path = WriteCapture("pass.csv", bytes);
  const LoadResult result = Load(path);
  EXPECT_EQ(result.tally.beacons, 1);
  EXPECT_FALSE(result.csv.written);
  EXPECT_EQ(test::ReadAll(path), std::string(bytes.begin(), bytes.end()));
}

TEST_F(CaptureLoaderTest, EarlierCsvSurvivesAFailedExport) {
  const QString capture = WriteCapture("pass.kss", Beacon(1));
  ASSERT_TRUE(Load(capture).csv.written);
  const std::string first = test::ReadAll(dir_.Path("pass.csv"));
  LoadOptions stop_at_once;
  stop_at_once.yield_interval = std::chrono::milliseconds(0);
  stop_at_once.yield = [](const LoadProgress&) { return false; };
  EXPECT_EQ(Load(capture, stop_at_once).status, LoadStatus::kStopped);
  EXPECT_EQ(test::ReadAll(dir_.Path("pass.csv")), first);
  EXPECT_EQ(test::FilesIn(QFileInfo(capture).path()), (QStringList{"pass.csv", "pass.kss"}));
}

TEST_F(CaptureLoaderTest, YieldsOnlyBetweenFramesAndSeesCompleteRecords) {
  gen::GenStats stats;
  const QString path = dir_.Write("gen.kss", Generated({.seed = 7, .beacons = 3000}, &stats));
  LoadOptions options;
  options.yield_interval = std::chrono::milliseconds(0);
  std::int64_t yields = 0;
  std::int64_t last_count = 0;
  options.yield = [&](const LoadProgress& progress) {
    ++yields;
    EXPECT_FALSE(loader_.Deframer().InFrame());
    EXPECT_EQ(progress.beacons, store_.BeaconCount());
    EXPECT_GE(store_.BeaconCount(), last_count);
    last_count = store_.BeaconCount();
    return true;
  };
  const LoadResult result = Load(path, options);
  EXPECT_EQ(result.tally.beacons, stats.beacons);
  EXPECT_GT(yields, stats.beacons);
}

// Generated captures cross the reader's chunk boundaries and hold escapes, other stations,
// command byte 9 frames and oddities; the load finds exactly the beacons the generator wrote.
TEST_F(CaptureLoaderTest, CountsExactlyTheGeneratedBeacons) {
  for (const bool edge_cases : {false, true}) {
    gen::GenStats stats;
    const std::string bytes = Generated({.seed = 11, .beacons = 5000, .edge_cases = edge_cases}, &stats);
    ASSERT_GT(bytes.size(), std::size_t{1} << 20);
    const LoadResult result = Load(dir_.Write("gen.kss", bytes));
    EXPECT_EQ(result.tally.beacons, stats.beacons);
    // Oddities include frames lost to junk before them, which are never cut.
    if (!edge_cases) {
      EXPECT_EQ(result.tally.frames, stats.beacons + stats.other_frames + stats.cmd9_frames);
      EXPECT_EQ(result.tally.other_stations, stats.other_frames);
      EXPECT_EQ(result.tally.command9, stats.cmd9_frames);
      EXPECT_EQ(result.tally.too_short, 0);
      EXPECT_EQ(result.tally.bytes_outside, 0);
      EXPECT_FALSE(result.tally.cut_off_at_end);
    }
  }
}

TEST_F(CaptureLoaderTest, StoreAndStreamGiveTheSameCsv) {
  const QString path = dir_.Write("gen.kss", Generated({.seed = 3, .beacons = 500}));
  ASSERT_TRUE(Load(path).csv.written);
  const std::string stored = test::ReadAll(dir_.Path("gen.csv"));
  std::int64_t seen = 0;
  BeaconCallback count([&](std::int64_t n, const BeaconFrame&) { EXPECT_EQ(n, ++seen); });
  BeaconSink* const sinks[] = {&count};
  ASSERT_TRUE(LoadCapture(loader_, path, formats_, sinks).csv.written);
  EXPECT_EQ(test::ReadAll(dir_.Path("gen.csv")), stored);
  EXPECT_EQ(seen, 500);
}

TEST_F(CaptureLoaderTest, TallyNamesWhatTheBytesHeld) {
  const Bytes other = test::BeaconBytes::Nominal().FromOtherStation().Kiss();
  const Bytes command9 = test::BeaconBytes::Nominal().Command(9).Kiss();
  const Bytes short_qib = test::Kiss(std::span(test::BeaconBytes::Nominal().Positions()).first(50));
  Bytes cut_off = Beacon(4);
  cut_off.resize(120);
  const LoadResult result = Load(WriteCapture("cap.kss", test::Concat({test::MakeBytes({'j', 'u', 'n', 'k', kFend}), Beacon(1),
                                                                       other, command9, short_qib, Beacon(2), cut_off})));
  const FrameTally& tally = result.tally;
  EXPECT_EQ(tally.beacons, 2);
  EXPECT_EQ(tally.frames, 5);
  EXPECT_EQ(tally.other_stations, 1);
  EXPECT_EQ(tally.command9, 1);
  EXPECT_EQ(tally.too_short, 1);
  EXPECT_TRUE(tally.cut_off_at_end);
  // The junk's skip run ends on a FEND of its own; without it, it would end on the beacon's
  // opening FEND and the beacon's bytes would be skipped too.
  EXPECT_EQ(tally.bytes_outside, 4);
}

// A device that hands out its bytes, then fails: a cable pulled, a disk gone.
class FailingDevice : public QIODevice {
 public:
  FailingDevice(Bytes bytes, qint64 fail_after) : bytes_(std::move(bytes)), fail_after_(fail_after) { open(QIODevice::ReadOnly); }
  bool isSequential() const override { return true; }

 protected:
  qint64 readData(char* data, qint64 max) override {
    if (at_ >= fail_after_) {
      setErrorString(QStringLiteral("the device went away"));
      return -1;
    }
    const qint64 n = std::min({max, fail_after_ - at_, static_cast<qint64>(bytes_.size()) - at_});
    std::memcpy(data, bytes_.data() + at_, static_cast<std::size_t>(n));
    at_ += n;
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  Bytes bytes_;
  qint64 fail_after_;
  qint64 at_ = 0;
};

TEST_F(CaptureLoaderTest, ReadThatFailsKeepsTheBeaconsSoFarOrIsAnOpenErrorBeforeTheFirst) {
  const Bytes two = test::Concat({Beacon(1), Beacon(2)});
  BeaconSink* const sinks[] = {&store_};
  {
    FailingDevice device(two, static_cast<qint64>(Beacon(1).size()) + 10);
    loader_.StartLoad();
    store_.StartLoad();
    const LoadResult result = loader_.Read(device, sinks);
    EXPECT_EQ(result.status, LoadStatus::kDone);
    EXPECT_EQ(result.tally.beacons, 1);
    EXPECT_EQ(result.read_warning, "the device went away");
    EXPECT_EQ(store_.BeaconCount(), 1);
  }
  {
    FailingDevice device(two, 100);
    loader_.StartLoad();
    store_.StartLoad();
    const LoadResult result = loader_.Read(device, sinks);
    EXPECT_EQ(result.status, LoadStatus::kOpenError);
    EXPECT_EQ(result.error.number, kErrorDeviceIo);
    EXPECT_EQ(result.error.description, "Device I/O error (the device went away)");
  }
}

// The frame buffer and the escape carry from one piece of bytes to the next: fed in pieces of any
// size, down to one byte, the same beacons come out with the same bytes as from one read.
TEST_F(CaptureLoaderTest, FeedingInPiecesGivesTheSameBeacons) {
  const std::string capture = Generated({.seed = 21, .beacons = 200, .edge_cases = true});
  const Bytes bytes(capture.begin(), capture.end());
  auto collect = [&](std::size_t piece) {
    std::vector<BeaconFrame> frames;
    BeaconCallback keep([&](std::int64_t, const BeaconFrame& frame) { frames.push_back(frame); });
    BeaconSink* const sinks[] = {&keep};
    loader_.StartLoad();
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      EXPECT_TRUE(loader_.Feed(std::span(bytes).subspan(at, std::min(piece, bytes.size() - at)), sinks));
    }
    return std::make_pair(frames, loader_.Tally().frames);
  };
  QBuffer whole;
  whole.setData(capture.data(), static_cast<int>(capture.size()));
  whole.open(QIODevice::ReadOnly);
  std::vector<BeaconFrame> expected;
  BeaconCallback keep([&](std::int64_t, const BeaconFrame& frame) { expected.push_back(frame); });
  BeaconSink* const sinks[] = {&keep};
  loader_.StartLoad();
  const LoadResult result = loader_.Read(whole, sinks);
  ASSERT_EQ(result.tally.beacons, 200);
  EXPECT_EQ(result.bytes_read, static_cast<std::int64_t>(bytes.size()));
  for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{245}, std::size_t{4096}}) {
    const auto [frames, frame_count] = collect(piece);
    EXPECT_TRUE(frames == expected) << "pieces of " << piece;
    EXPECT_EQ(frame_count, result.tally.frames) << "pieces of " << piece;
  }
}

}  // namespace
}  // namespace qib2
