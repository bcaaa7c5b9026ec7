// Exports that cannot be written: a folder in the way, a read-only or full disk, a name too long
// for the file system, a file size limit. In every case the earlier file stays whole, no
// temporary file is left behind and the user is told which file was not written and why.

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "support/child_process.h"
#include "hardening_support.h"
#include "support/scratch_mount.h"
#include "files/tlm_report.h"

namespace qib2 {
namespace {

LoadResult LoadOnce(const QString& path) {
  CaptureLoader loader;
  BeaconStore store;
  return test::LoadWithStore(loader, &store, path, TextFormats(test::CLocale()));
}

QStringList FilesAndFolders(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// The batch command's verdict on a CSV that could not be written.
void ExpectToldCsvNotWritten(const QString& capture, const std::string& reason) {
  const test::BatchRun run = test::RunBatchOn(capture);
  EXPECT_EQ(run.code, 1);
  EXPECT_TRUE(test::Contains(run.out, ", CSV not written")) << run.out;
  EXPECT_TRUE(test::Contains(run.err, OutputPath(capture, u".csv").toStdString() + " not written: ")) << run.err;
  EXPECT_TRUE(test::Contains(run.err, reason)) << run.err;
}

TEST(OutputFaultTest, FolderWhereTheExportsGo) {
  test::TempDir dir;
  ASSERT_TRUE(QDir().mkpath(dir.Path("pass.csv/inside")));
  ASSERT_TRUE(QDir().mkpath(dir.Path("pass.tlm")));

  // With beacons the load stands and only the export fails; the folder is left as it was.
  const QString capture = dir.Write("pass.kss", test::GeneratedCapture(3));
  const LoadResult loaded = LoadOnce(capture);
  EXPECT_EQ(loaded.status, LoadStatus::kDone);
  EXPECT_EQ(loaded.tally.beacons, 3);
  EXPECT_FALSE(loaded.csv.written);
  EXPECT_FALSE(loaded.csv.error.isEmpty());
  EXPECT_EQ(FilesAndFolders(dir.Path("pass.csv")), QStringList{"inside"});
  ExpectToldCsvNotWritten(capture, "");
  const test::BatchRun with_report = test::RunBatchOn(capture, true);
  EXPECT_TRUE(test::Contains(with_report.out, ", report not written")) << with_report.out;
  EXPECT_TRUE(test::Contains(with_report.err, dir.Path("pass.tlm").toStdString() + " not written: ")) << with_report.err;

  // Without a beacon a failed export fails the load, as any failure before the first beacon.
  const QString empty = dir.Write("pass.kss", std::string());
  const LoadResult failed = LoadOnce(empty);
  EXPECT_EQ(failed.status, LoadStatus::kOpenError);
  EXPECT_EQ(failed.error.number, kErrorPathAccess);
  EXPECT_TRUE(failed.error.description.contains(dir.Path("pass.csv"))) << failed.error.description.toStdString();
  EXPECT_EQ(FilesAndFolders(dir.Path(".")), (QStringList{"pass.csv", "pass.kss", "pass.tlm"}));
}

// A terminal shows the output and error streams as one: the reason why a file was not written
// comes after the capture's line, never in the middle of it.
TEST(OutputFaultTest, ReasonFollowsTheCapturesLineOnOneTerminal) {
  test::TempDir dir;
  ASSERT_TRUE(QDir().mkpath(dir.Path("pass.csv")));
  const QString capture = dir.Write("pass.kss", test::GeneratedCapture(3));
  std::ostringstream terminal;
  EXPECT_EQ(RunBatch({{capture}, 1}, TextFormats(test::CLocale()), terminal, terminal), 1);
  const std::string text = terminal.str();
  const std::string first_line = text.substr(0, text.find('\n') + 1);
  EXPECT_TRUE(first_line.starts_with(capture.toStdString() + ": 3 beacons in ")) << text;
  EXPECT_TRUE(first_line.ends_with(", CSV not written, report written to " + dir.Path("pass.tlm").toStdString() + "\n")) << text;
  EXPECT_TRUE(text.substr(first_line.size()).starts_with(dir.Path("pass.csv").toStdString() + " not written: ")) << text;
}

// A capture whose export name exceeds the file system's limit of 255 bytes for a name.
TEST(OutputFaultTest, ExportNameTooLong) {
  test::TempDir dir;
  const QString capture = dir.Write(QString(253, u'x'), test::GeneratedCapture(2));
  ASSERT_FALSE(capture.isEmpty());
  const LoadResult result = LoadOnce(capture);
  EXPECT_EQ(result.status, LoadStatus::kDone);
  EXPECT_FALSE(result.csv.written);
  ExpectToldCsvNotWritten(capture, "too long");
  EXPECT_EQ(test::FilesIn(dir.Path(".")), QStringList{QString(253, u'x')});
}

class ScratchDiskTest : public testing::Test {
 protected:
  // Loads `capture_bytes` from the scratch disk once, so that an earlier CSV exists.
  void PutEarlierExport(test::ScratchMount& disk, const std::string& capture_bytes) {
    capture_ = disk.Path("pass.kss");
    QFile file(capture_);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(capture_bytes.data(), static_cast<qint64>(capture_bytes.size())),
              static_cast<qint64>(capture_bytes.size()));
    file.close();
    ASSERT_TRUE(LoadOnce(capture_).csv.written);
    earlier_csv_ = test::ReadAll(disk.Path("pass.csv"));
  }
  void ExpectEarlierExportWhole(test::ScratchMount& disk) {
    EXPECT_EQ(test::ReadAll(disk.Path("pass.csv")), earlier_csv_);
    EXPECT_EQ(test::FilesIn(disk.Root()), (QStringList{"pass.csv", "pass.kss"}));
  }

  QString capture_;
  std::string earlier_csv_;
};

TEST_F(ScratchDiskTest, ReadOnlyDisk) {
  test::ScratchMount disk(4 << 20);
  if (!disk.IsMounted()) GTEST_SKIP() << disk.Problem().toStdString();
  PutEarlierExport(disk, test::GeneratedCapture(5));
  ASSERT_TRUE(disk.MakeReadOnly());
  const LoadResult result = LoadOnce(capture_);
  EXPECT_EQ(result.status, LoadStatus::kDone);
  EXPECT_EQ(result.tally.beacons, 5);
  EXPECT_FALSE(result.csv.written);
  ExpectToldCsvNotWritten(capture_, "is not writable");
  ExpectEarlierExportWhole(disk);
}

// The disk fills up while the CSV is written: 2000 beacons make a CSV of about 1.8 MB, and the
// disk has 1 MiB, of which the capture already takes more than half.
TEST_F(ScratchDiskTest, DiskFullDuringTheCsvWrite) {
  test::ScratchMount disk(1 << 20);
  if (!disk.IsMounted()) GTEST_SKIP() << disk.Problem().toStdString();
  PutEarlierExport(disk, test::GeneratedCapture(2));
  const std::string big = test::GeneratedCapture(2000);
  {
    QFile file(capture_);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(big.data(), static_cast<qint64>(big.size())), static_cast<qint64>(big.size()));
  }
  const LoadResult result = LoadOnce(capture_);
  EXPECT_EQ(result.status, LoadStatus::kDone);
  EXPECT_EQ(result.tally.beacons, 2000);
  EXPECT_FALSE(result.csv.written);
  EXPECT_TRUE(result.csv.error.contains(QStringLiteral("No space left on device"))) << result.csv.error.toStdString();
  ExpectToldCsvNotWritten(capture_, "No space left on device");
  ExpectEarlierExportWhole(disk);
}

// The same fault without root: a file size limit makes every write past it fail with EFBIG, as
// a full disk makes it fail with ENOSPC. It runs in a child, so the limit stays there. A CSV of
// a few beacons and the report are smaller than Qt's write buffer, so their failure shows only
// when the buffer is flushed at the very end.
TEST(OutputFaultTest, WritesFailingPastAFileSizeLimit) {
  for (const std::int64_t beacons : {3, 200}) {
    SCOPED_TRACE(std::to_string(beacons) + " beacons");
    test::TempDir dir;
    const QString capture = dir.Write("pass.kss", test::GeneratedCapture(beacons));
    const WindowTexts shown = ChannelLabels();
    ASSERT_TRUE(LoadOnce(capture).csv.written);
    ASSERT_TRUE(WriteReport(capture, shown).written);
    const std::string earlier_csv = test::ReadAll(dir.Path("pass.csv"));
    const std::string earlier_report = test::ReadAll(dir.Path("pass.tlm"));
    ASSERT_GT(earlier_csv.size(), 4096u);
    ASSERT_GT(earlier_report.size(), 4096u);

    enum : int { kAsExpected, kCsvWritten, kCsvSilent, kReportWritten, kReportSilent, kNoLimit };
    const int code = test::RunInChild([&] {
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{4096, 4096};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return int{kNoLimit};
      const LoadResult result = LoadOnce(capture);
      if (result.csv.written) return int{kCsvWritten};
      if (!result.csv.error.contains(QStringLiteral("File too large"))) return int{kCsvSilent};
      const WriteOutcome report = WriteReport(capture, shown);
      if (report.written) return int{kReportWritten};
      if (!report.error.contains(QStringLiteral("File too large"))) return int{kReportSilent};
      return int{kAsExpected};
    });
    EXPECT_EQ(code, kAsExpected);
    EXPECT_EQ(test::ReadAll(dir.Path("pass.csv")), earlier_csv);
    EXPECT_EQ(test::ReadAll(dir.Path("pass.tlm")), earlier_report);
    EXPECT_EQ(test::FilesIn(dir.Path(".")), (QStringList{"pass.csv", "pass.kss", "pass.tlm"}));
  }
}

// An export name that is a link to the capture itself: the export must not write through it.
TEST(OutputFaultTest, ExportNameLinkedToTheCapture) {
  test::TempDir dir;
  const std::string bytes = test::GeneratedCapture(3);
  const QString capture = dir.Write("pass.kss", bytes);
  ASSERT_TRUE(QFile::link(capture, dir.Path("pass.csv")));
  ASSERT_TRUE(QFile::link(capture, dir.Path("pass.tlm")));
  const LoadResult result = LoadOnce(capture);
  EXPECT_EQ(result.status, LoadStatus::kDone);
  EXPECT_EQ(result.tally.beacons, 3);
  EXPECT_FALSE(result.csv.written);
  EXPECT_FALSE(WriteReport(capture, ChannelLabels()).written);
  EXPECT_EQ(test::ReadAll(capture), bytes);
}

}  // namespace
}  // namespace qib2
