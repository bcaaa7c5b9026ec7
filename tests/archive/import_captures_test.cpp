// Importing a list of captures: progress runs over the bytes of all of them, and a stop ends the
// import in the capture being read, the rest untried.

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include "archive/archive.h"
#include "archive/archive_location.h"
#include "archive/import_captures.h"
#include "support/beacon_bytes.h"

namespace qib2 {
namespace {

class ImportCapturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    for (const int count : {30, 40, 50}) {
      const QString path = dir_.filePath(QStringLiteral("cap%1.kss").arg(count));
      test::WriteBytes(path, test::NumberedCapture(count));
      captures_ << path;
      total_bytes_ += QFileInfo(path).size();
    }
    const ParsedArchiveLocation parsed = ParseArchiveLocation(dir_.filePath(QStringLiteral("archive.sqlite")));
    ASSERT_TRUE(parsed.location);
    opened_ = Archive::Open(*parsed.location, Archive::Access::kWrite);
    ASSERT_TRUE(opened_.archive) << opened_.error.toStdString();
  }

  QTemporaryDir dir_;
  QStringList captures_;
  std::int64_t total_bytes_ = 0;
  Archive::Opened opened_;
  CaptureLoader loader_;
  TextFormats formats_{QLocale::c()};
};

TEST_F(ImportCapturesTest, ProgressRunsOverAllCapturesAndEachIsReportedInOrder) {
  std::vector<LoadProgress> seen;
  QStringList starting, imported;
  ImportWatch watch;
  watch.yield_interval = std::chrono::milliseconds(0);
  watch.yield = [&](const LoadProgress& all) {
    seen.push_back(all);
    return true;
  };
  watch.starting = [&](const QString& path, qsizetype index, qsizetype count) {
    EXPECT_EQ(index, starting.size());
    EXPECT_EQ(count, 3);
    starting << path;
  };
  watch.imported = [&](const ImportedCapture& capture) { imported << capture.path; };

  const CapturesImport done = ImportCaptures(*opened_.archive, loader_, captures_, formats_, QStringLiteral("here"), watch);

  EXPECT_FALSE(done.stopped);
  EXPECT_EQ(done.chosen, 3);
  ASSERT_EQ(done.captures.size(), 3U);
  EXPECT_EQ(starting, captures_);
  EXPECT_EQ(imported, captures_);
  EXPECT_EQ(done.captures[2].result.load.tally.beacons, 50);
  ASSERT_FALSE(seen.empty());
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].total_bytes, total_bytes_);
    if (i > 0) {
      EXPECT_GE(seen[i].bytes_read, seen[i - 1].bytes_read) << "progress went back at yield " << i;
    }
  }
  // The last capture's bytes count on top of the first two.
  EXPECT_GT(seen.back().bytes_read, total_bytes_ - QFileInfo(captures_[2]).size());
  EXPECT_LE(seen.back().bytes_read, total_bytes_);
}

TEST_F(ImportCapturesTest, StopEndsTheImportInTheCaptureBeingRead) {
  int yields = 0;
  ImportWatch watch;
  watch.yield_interval = std::chrono::milliseconds(0);
  // Stops within the second capture.
  const std::int64_t first_size = QFileInfo(captures_[0]).size();
  watch.yield = [&](const LoadProgress& all) {
    ++yields;
    return all.bytes_read <= first_size;
  };

  const CapturesImport done = ImportCaptures(*opened_.archive, loader_, captures_, formats_, QStringLiteral("here"), watch);

  EXPECT_TRUE(done.stopped);
  EXPECT_EQ(done.chosen, 3);
  ASSERT_EQ(done.captures.size(), 2U);
  EXPECT_EQ(done.captures[0].result.load.status, LoadStatus::kDone);
  EXPECT_EQ(done.captures[0].result.new_beacons, 30);
  EXPECT_EQ(done.captures[1].result.load.status, LoadStatus::kStopped);
  EXPECT_GT(yields, 0);
}

}  // namespace
}  // namespace qib2
