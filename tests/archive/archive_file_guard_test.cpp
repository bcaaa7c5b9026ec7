// A SQLite archive and the files beside it are never replaced by a CSV, whatever the names: not by
// the CSV of a capture named like the archive, nor by an export given the archive's own files; and
// what is no file is no archive.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QFileInfo>
#include <csignal>
#include <sstream>

#include "archive/archive.h"
#include "archive/archive_import.h"
#include "archive/archive_sink.h"
#include "decode_program.h"
#include "gen_capture/capture_generator.h"
#include "support/child_process.h"
#include "support/fixtures.h"

namespace qib2 {
namespace {

using archivetest::Decode;
using archivetest::ProgramRun;
using livetest::Generated;

constexpr auto kBatch = static_cast<std::int64_t>(kArchiveBatch);

ArchiveLocation SqliteAt(const QString& path) {
  ArchiveLocation location;
  location.path = path;
  return location;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The beacons an export of the whole archive holds, or -1 when it fails.
std::int64_t ExportedBeacons(const QString& archive, const QString& out) {
  const ProgramRun run = Decode({QStringLiteral("--archive"), archive, QStringLiteral("--export-csv"), out});
  if (run.exit_code != 0) return -1;
  const std::string csv = test::ReadAll(out);
  std::int64_t lines = 0;
  for (const char c : csv) lines += c == '\n';
  return lines - 1;
}

// m.kss's CSV is m.csv, which is the archive: the import goes on, its CSV is refused.
TEST(ArchiveFileGuardTest, CaptureCsvNamedLikeTheArchiveLeavesTheArchiveWhole) {
  test::TempDir dir;
  const QString archive = dir.Path(QStringLiteral("m.csv"));
  const QString first = dir.Write(QStringLiteral("s.kss"), Generated(41, 300));
  const QString second = dir.Write(QStringLiteral("m.kss"), Generated(42, 200));
  ASSERT_EQ(Decode({QStringLiteral("--archive"), archive, first}).exit_code, 0);

  const ProgramRun run = Decode({QStringLiteral("--archive"), archive, second});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(Contains(run.out, ", CSV not written, 200 new in ")) << run.out;
  EXPECT_TRUE(
      Contains(run.err, archive.toStdString() + " not written: it holds an archive (a SQLite database), which is never replaced"))
      << run.err;
  EXPECT_EQ(ExportedBeacons(archive, dir.Path(QStringLiteral("all.csv"))), 500);
}

// After a killed import the committed beacons live in the -wal file alone, and the -shm file
// indexes it. An export onto either is refused and loses nothing.
TEST(ArchiveFileGuardTest, ExportOntoTheFilesOfAKilledImportIsRefused) {
  test::TempDir dir;
  const QString archive = dir.Path(QStringLiteral("m.db"));
  const QString capture = dir.Write(QStringLiteral("long.kss"), Generated(43, 2 * kBatch + 2000));
  const int ended = test::RunInChild([&] {
    Archive::Opened opened = Archive::Open(SqliteAt(archive), Archive::Access::kWrite);
    if (!opened.archive) return 3;
    CaptureLoader loader;
    const TextFormats formats(test::CLocale());
    BeaconCallback kill([](std::int64_t n, const BeaconFrame&) {
      if (n == 2 * kBatch + 1000) std::raise(SIGKILL);
    });
    BeaconSink* const sinks[] = {&kill};
    ImportCapture(*opened.archive, loader, capture, formats, {}, sinks);
    return 4;
  });
  ASSERT_EQ(ended, 128 + SIGKILL);
  ASSERT_GT(QFileInfo(archive + QStringLiteral("-wal")).size(), 0);

  for (const char* suffix : {"-wal", "-shm"}) {
    SCOPED_TRACE(suffix);
    const QString target = archive + QString::fromLatin1(suffix);
    const ProgramRun run = Decode({QStringLiteral("--archive"), archive, QStringLiteral("--export-csv"), target});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(Contains(run.err, target.toStdString() + " not written: ")) << run.err;
    EXPECT_TRUE(Contains(run.err, "which is never replaced")) << run.err;
    EXPECT_FALSE(test::ReadAll(target).starts_with("FCPU_Time;"));
  }
  // The first batch, and the second unless the writer was still at it when the import was killed.
  const std::int64_t exported = ExportedBeacons(archive, dir.Path(QStringLiteral("all.csv")));
  EXPECT_TRUE(exported == kBatch || exported == 2 * kBatch) << exported;
}

}  // namespace
}  // namespace qib2

namespace qib2 {
namespace {

// A device or a FIFO named as the archive: refused for reading and writing, at once (a FIFO is
// not waited on), and nothing made beside it (no /dev/zero-journal).
TEST(ArchiveFileGuardTest, WhatIsNoFileIsNoArchiveAndNothingIsMadeBesideIt) {
  test::TempDir dir;
  const QString fifo = dir.Path(QStringLiteral("fifo.db"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  for (const QString& path : {QStringLiteral("/dev/zero"), QStringLiteral("/dev/null"), fifo}) {
    SCOPED_TRACE(path.toStdString());
    for (const Archive::Access access : {Archive::Access::kRead, Archive::Access::kWrite}) {
      const Archive::Opened opened = Archive::Open(SqliteAt(path), access);
      EXPECT_FALSE(opened.archive);
      EXPECT_TRUE(opened.error.contains(QLatin1String("not an archive file"))) << opened.error.toStdString();
    }
    for (const char* beside : {"-journal", "-wal", "-shm"})
      EXPECT_FALSE(QFileInfo::exists(path + QLatin1String(beside))) << beside;
  }
}

}  // namespace
}  // namespace qib2
