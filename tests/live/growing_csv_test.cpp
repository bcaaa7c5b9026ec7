#include "files/growing_csv.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFileInfo>

#include "beacon/decode.h"
#include "files/csv_line.h"
#include "support/scratch_mount.h"
#include "support/live_support.h"
#include "load/capture_loader.h"
#include "support/fixtures.h"

namespace qib2 {
namespace {

// Feeds a capture through a loader into a growing CSV, in the given locale.
void Grow(GrowingCsv& csv, const std::string& capture) {
  CaptureLoader loader;
  loader.StartLoad();
  BeaconSink* const sinks[] = {&csv};
  loader.Feed({reinterpret_cast<const std::uint8_t*>(capture.data()), capture.size()}, sinks);
}

class GrowingCsvLocaleTest : public testing::TestWithParam<QLocale> {};

// The CSV of a reception is the capture CSV: the same header, the same line for every beacon.
TEST_P(GrowingCsvLocaleTest, WritesTheBytesOfTheCaptureCsv) {
  const TextFormats formats(GetParam());
  test::TempDir dir;
  const std::string capture = livetest::Generated(7, 60, true);
  const QString capture_path = dir.Write("pass.kss", capture);
  CaptureLoader loader;
  const LoadResult loaded = LoadCapture(loader, capture_path, formats, {});
  ASSERT_TRUE(loaded.csv.written);

  GrowingCsv csv(formats);
  ASSERT_TRUE(csv.Open(dir.Path("live.csv")));
  Grow(csv, capture);
  EXPECT_TRUE(csv.Close());
  EXPECT_EQ(csv.Lines(), loaded.tally.beacons);
  EXPECT_EQ(test::ReadAll(dir.Path("live.csv")), test::ReadAll(dir.Path("pass.csv")));
}

INSTANTIATE_TEST_SUITE_P(Locales, GrowingCsvLocaleTest, testing::Values(test::CLocale(), test::UsLocale(), test::GermanLocale()));

TEST(GrowingCsvTest, EveryLineIsInTheFileAsSoonAsItsBeaconCame) {
  const TextFormats formats(test::CLocale());
  test::TempDir dir;
  GrowingCsv csv(formats);
  ASSERT_TRUE(csv.Open(dir.Path("live.csv")));
  EXPECT_EQ(test::ReadAll(dir.Path("live.csv")), CsvHeaderLine());
  const test::BeaconBytes beacon = test::NumberedBeacon(1);
  csv.Add(1, beacon.Positions());
  BeaconRecord record;
  DecodeBeacon(beacon.Positions(), record);
  EXPECT_EQ(test::ReadAll(dir.Path("live.csv")), CsvHeaderLine() + test::CsvLine(record, formats));
}

TEST(GrowingCsvTest, NeverReplacesAFileAlreadyThere) {
  const TextFormats formats(test::CLocale());
  test::TempDir dir;
  const QString path = dir.Write("live.csv", std::string("earlier"));
  GrowingCsv csv(formats);
  EXPECT_FALSE(csv.Open(path));
  EXPECT_TRUE(csv.Failed());
  csv.Add(1, test::NumberedBeacon(1).Positions());
  EXPECT_EQ(test::ReadAll(path), "earlier");
}

// A full disk stops the CSV after its last whole line; a line cut short is taken back.
TEST(GrowingCsvTest, AFullDiskLeavesWholeLinesOnly) {
  test::ScratchMount disk(64 * 1024);
  if (!disk.IsMounted()) GTEST_SKIP() << disk.Problem().toStdString();
  const TextFormats formats(test::CLocale());
  GrowingCsv csv(formats);
  ASSERT_TRUE(csv.Open(disk.Path("live.csv")));
  std::string expected = CsvHeaderLine();
  for (int n = 1; n <= 400 && !csv.Failed(); ++n) {
    const test::BeaconBytes beacon = test::NumberedBeacon(n);
    csv.Add(n, beacon.Positions());
    if (csv.Failed()) break;
    BeaconRecord record;
    DecodeBeacon(beacon.Positions(), record);
    expected += test::CsvLine(record, formats);
  }
  ASSERT_TRUE(csv.Failed()) << "the disk never filled";
  EXPECT_TRUE(csv.Error().contains("space")) << csv.Error().toStdString();
  EXPECT_FALSE(csv.Close());
  EXPECT_GT(csv.Lines(), 0);
  EXPECT_EQ(test::ReadAll(disk.Path("live.csv")), expected);
}

}  // namespace
}  // namespace qib2
