// Captures whose bytes, size or kind are not what a capture should be. Each row shows what the
// load and the batch command answer; none of them may crash, hang or leave a stray file.

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <random>

#include "support/child_process.h"
#include "hardening_support.h"
#include "files/csv_writer.h"

namespace qib2 {
namespace {

using test::Bytes;

class BadCaptureTest : public testing::Test {
 protected:
  LoadResult Load(const QString& path) { return test::LoadWithStore(loader_, &store_, path, formats_); }

  test::TempDir dir_;
  CaptureLoader loader_;
  BeaconStore store_;
  TextFormats formats_{test::CLocale()};
};

// Odd content in a regular file: the load finishes, counts what it found and writes the CSV.
TEST_F(BadCaptureTest, OddContentLoadsAndWritesTheCsv) {
  Bytes fends_then_junk(4096, kFend);
  fends_then_junk.insert(fends_then_junk.end(), 100, 0x41);
  struct Case {
    const char* name;
    Bytes bytes;
    std::int64_t frames;
  };
  const Case cases[] = {
      {"empty file", {}, 0},
      // Each pair of FENDs is an empty frame: the first opens it, the second closes it.
      {"only FENDs", Bytes(4096, kFend), 2048},
      {"FENDs, then junk without an end", fends_then_junk, 2048},
      {"no FEND at all", Bytes(1 << 16, 0x41), 0},
      {"a FESC as the last byte", test::MakeBytes({kFend, 0x00, kFesc}), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir_.Write("odd.kss", c.bytes);
    const LoadResult result = Load(path);
    ASSERT_EQ(result.status, LoadStatus::kDone);
    EXPECT_EQ(result.tally.beacons, 0);
    EXPECT_EQ(result.tally.frames, c.frames);
    EXPECT_EQ(result.bytes_read, static_cast<std::int64_t>(c.bytes.size()));
    EXPECT_TRUE(result.csv.written);
    EXPECT_EQ(test::ReadAll(dir_.Path("odd.csv")), CsvHeaderLine());
    EXPECT_EQ(test::FilesIn(dir_.Path(".")), (QStringList{"odd.csv", "odd.kss"}));
  }
}

// 100 MB of random bytes: every byte is read, the frames that happen to appear are cut, and the
// CSV holds exactly the beacons the load counted (a fixed seed: the same count every run).
TEST_F(BadCaptureTest, HundredMegabytesOfRandomBytes) {
  constexpr qint64 kSize = 100'000'000;
  const QString path = dir_.Path("random.kss");
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    std::mt19937_64 random(20130310);
    std::vector<std::uint64_t> block(1 << 17);
    for (qint64 written = 0; written < kSize;) {
      for (auto& word : block) word = random();
      const qint64 n = std::min<qint64>(kSize - written, static_cast<qint64>(block.size() * sizeof block[0]));
      ASSERT_EQ(file.write(reinterpret_cast<const char*>(block.data()), n), n);
      written += n;
    }
  }
  const LoadResult result = Load(path);
  ASSERT_EQ(result.status, LoadStatus::kDone);
  EXPECT_EQ(result.bytes_read, kSize);
  // A frame starts only where a FEND follows the FEND that ends a skip run: about one pass in
  // 256 of some 390000.
  EXPECT_GT(result.tally.frames, 1000);
  EXPECT_EQ(result.tally.beacons, store_.BeaconCount());
  ASSERT_TRUE(result.csv.written);
  const std::string csv = test::ReadAll(result.csv.path);
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1 + result.tally.beacons);
  std::cout << "[ random    ] " << result.tally.frames << " frames, " << result.tally.beacons << " beacons\n";
}

struct OpenErrorCase {
  const char* name;
  QString path;
  int number;
  const char* description;  // the start of the description
};

void ExpectOpenError(CaptureLoader& loader, const OpenErrorCase& c) {
  SCOPED_TRACE(c.name);
  BeaconStore store;
  const LoadResult result = test::LoadWithStore(loader, &store, c.path, TextFormats(test::CLocale()));
  EXPECT_EQ(result.status, LoadStatus::kOpenError);
  EXPECT_EQ(result.error.number, c.number);
  EXPECT_TRUE(result.error.description.startsWith(QString::fromUtf8(c.description))) << result.error.description.toStdString();
  EXPECT_EQ(store.BeaconCount(), 0);
  EXPECT_FALSE(test::Exists(OutputPath(c.path, u".csv")));
  // What the batch command tells its user.
  const test::BatchRun batch = test::RunBatchOn(c.path);
  EXPECT_EQ(batch.code, 1);
  EXPECT_TRUE(test::Contains(batch.err,
                             c.path.toStdString() + ": cannot load: Error # " + std::to_string(c.number) + ": " + c.description))
      << batch.err;
}

TEST_F(BadCaptureTest, CapturesThatCannotBeOpenedOrReadEndInAnOpenError) {
  ASSERT_TRUE(QDir().mkpath(dir_.Path("folder.kss")));
  const OpenErrorCase cases[] = {
      {"missing file", dir_.Path("missing.kss"), kErrorFileNotFound, "File not found"},
      {"a folder chosen as the capture", dir_.Path("folder.kss"), kErrorPathAccess, "Path/File access error (a folder"},
      // A regular file that opens but whose every read fails (reading address 0 of this process).
      {"a file that cannot be read", QStringLiteral("/proc/self/mem"), kErrorDeviceIo, "Device I/O error"},
  };
  for (const OpenErrorCase& c : cases) ExpectOpenError(loader_, c);
}

// Not a regular file: a FIFO blocks its reader until a writer comes, a device may never end.
// Neither is read at all; the child's alarm turns a hang into a failure instead of a stuck suite.
TEST_F(BadCaptureTest, CapturesThatAreNotRegularFilesAreRefusedWithoutReading) {
  const QString fifo = dir_.Path("receiver.kss");
  ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
  const OpenErrorCase cases[] = {
      {"a FIFO without a writer", fifo, kErrorPathAccess, "Path/File access error (not a regular file"},
      {"an endless device", QStringLiteral("/dev/zero"), kErrorPathAccess, "Path/File access error (not a regular file"},
  };
  for (const OpenErrorCase& c : cases) {
    const int code = test::RunInChild(
        [&] {
          CaptureLoader loader;
          ExpectOpenError(loader, c);
          return testing::Test::HasFailure() ? 1 : 0;
        },
        std::chrono::seconds(20));
    EXPECT_EQ(code, 0) << c.name << (code == 128 + SIGALRM ? ": the load hung" : ": see the child's output");
  }
}

// Permission bits do not stop root, so the file is read as an unprivileged user in a child.
TEST_F(BadCaptureTest, CaptureWithoutReadPermissionIsAnOpenError) {
  const QString path = dir_.Write("locked.kss", test::GeneratedCapture(2));
  ASSERT_EQ(chmod(path.toLocal8Bit().constData(), 0), 0);
  ASSERT_EQ(chmod(dir_.Path(".").toLocal8Bit().constData(), 0755), 0);
  const bool as_root = geteuid() == 0;
  const int code = test::RunInChild([&] {
    if (as_root && (setgid(65534) != 0 || setuid(65534) != 0)) return 77;
    CaptureLoader loader;
    ExpectOpenError(loader, {"no read permission", path, kErrorPermissionDenied, "Permission denied"});
    return testing::Test::HasFailure() ? 1 : 0;
  });
  if (code == 77) GTEST_SKIP() << "cannot switch to an unprivileged user";
  EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace qib2
