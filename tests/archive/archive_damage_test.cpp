// What an archive holds that is no longer whole: a stored beacon whose frame, time or length
// changed is left out of the export and the window's read and named; a SQLite file with a damaged
// page takes no import, and damage in a part an import does not touch is found where it is read.
// And where the archive lies: on a read-only disk it is read as anywhere else, a read leaves no
// file beside it, and a new archive on a full disk leaves nothing behind.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <QFile>
#include <QSqlQuery>
#include <algorithm>
#include <array>
#include <map>
#include <sstream>

#include "archive/archive.h"
#include "archive/archive_export.h"
#include "archive/archive_store.h"
#include "support/archive_backend.h"
#include "decode_program.h"
#include "gen_capture/capture_generator.h"
#include "support/scratch_mount.h"
#include "store/beacon_store.h"
#include "support/fixtures.h"

namespace qib2 {
namespace {

using archivetest::Backend;
using archivetest::Decode;
using archivetest::ProgramRun;
using livetest::Generated;

// The beacon lines of a CSV, header apart.
std::vector<std::string> BeaconLines(const std::string& csv) {
  std::vector<std::string> lines;
  std::size_t start = csv.find("\r\n");
  while (start != std::string::npos && start + 2 < csv.size()) {
    const std::size_t end = csv.find("\r\n", start + 2);
    lines.push_back(csv.substr(start + 2, end - start - 2));
    start = end;
  }
  return lines;
}

std::vector<std::string> SortedBeaconLines(const std::string& csv) {
  std::vector<std::string> lines = BeaconLines(csv);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Flips one bit of `needle` where it lies in the file: the disk's damage, under SQLite's nose.
bool FlipBitIn(const QString& path, const QByteArray& needle, qsizetype at) {
  QFile file(path);
  if (!file.open(QIODevice::ReadWrite)) return false;
  QByteArray bytes = file.readAll();
  const qsizetype found = bytes.indexOf(needle);
  if (found < 0 || bytes.indexOf(needle, found + 1) >= 0) return false;
  bytes[found + at] = static_cast<char>(bytes[found + at] ^ 0x04);
  return file.seek(0) && file.write(bytes) == bytes.size();
}

QStringList Beside(const QString& path) { return test::FilesIn(QFileInfo(path).absolutePath()); }

class ArchiveDamageTest : public archivetest::BackendTest {
 protected:
  test::TempDir dir_;
};

// Three beacons damaged three ways, among 30: the rest export with the capture CSV's very lines,
// the window's read holds the same, and both name the three by id and FCPU time.
TEST_P(ArchiveDamageTest, ReadsLeaveOutAndNameDamagedBeacons) {
  constexpr int kBeacons = 30;
  const QString capture = dir_.Write(QStringLiteral("pass.kss"), Generated(51, kBeacons));
  const ProgramRun imported = Decode({QStringLiteral("--archive"), place_->Address(), capture});
  ASSERT_EQ(imported.exit_code, 0) << imported.err;
  const std::vector<std::string> capture_lines = SortedBeaconLines(test::ReadAll(dir_.Path(QStringLiteral("pass.csv"))));
  ASSERT_EQ(capture_lines.size(), static_cast<std::size_t>(kBeacons));

  std::map<std::int64_t, QByteArray> frames;
  std::map<std::int64_t, std::int64_t> times;
  {
    Archive::Opened opened = Archive::Open(place_->Location(), Archive::Access::kRead);
    ASSERT_TRUE(opened.archive) << opened.error.toStdString();
    QSqlQuery rows(opened.archive->Database());
    ASSERT_TRUE(rows.exec(QStringLiteral("SELECT id, frame, fcpu_time FROM beacons")));
    while (rows.next()) {
      frames[rows.value(0).toLongLong()] = rows.value(1).toByteArray();
      times[rows.value(0).toLongLong()] = rows.value(2).toLongLong();
    }
  }
  const bool sqlite = GetParam() == Backend::kSqlite;
  QString why;
  // A flipped bit in a frame's bytes: in the file itself, or on the server through SQL.
  if (sqlite) {
    ASSERT_TRUE(FlipBitIn(place_->Location().path, frames.at(5), 100));
  } else {
    ASSERT_TRUE(place_->Execute(
        QStringLiteral("UPDATE beacons SET frame = set_byte(frame, 100, get_byte(frame, 100) # 4) WHERE id = 5"), why))
        << why.toStdString();
  }
  ASSERT_TRUE(place_->Execute(QStringLiteral("UPDATE beacons SET fcpu_time = fcpu_time + 1 WHERE id = 12"), why))
      << why.toStdString();
  ASSERT_TRUE(place_->Execute(sqlite ? QStringLiteral("UPDATE beacons SET frame = substr(frame, 1, 100) WHERE id = 20")
                                     : QStringLiteral("UPDATE beacons SET frame = substring(frame from 1 for 100) WHERE id = 20"),
                              why))
      << why.toStdString();
  const std::vector<std::int64_t> damaged_ids = {5, 12, 20};
  // Ids follow the capture's order: the CSV's lines less those of the damaged beacons.
  const std::vector<std::string> in_capture_order = BeaconLines(test::ReadAll(dir_.Path(QStringLiteral("pass.csv"))));
  std::vector<std::string> whole_lines = capture_lines;
  for (const std::int64_t id : damaged_ids) {
    whole_lines.erase(std::find(whole_lines.begin(), whole_lines.end(), in_capture_order[static_cast<std::size_t>(id - 1)]));
  }

  const QString out = dir_.Path(QStringLiteral("export.csv"));
  const ProgramRun exported = Decode({QStringLiteral("--archive"), place_->Address(), QStringLiteral("--export-csv"), out});
  EXPECT_EQ(exported.exit_code, 1) << exported.err;
  EXPECT_NE(exported.out.find(std::to_string(kBeacons - 3) + " beacons, CSV written"), std::string::npos) << exported.out;
  EXPECT_NE(exported.err.find("3 damaged beacons: "), std::string::npos) << exported.err;
  for (const std::int64_t id : damaged_ids) {
    EXPECT_NE(exported.err.find("id " + std::to_string(id) + " at "), std::string::npos) << exported.err;
  }
  EXPECT_EQ(SortedBeaconLines(test::ReadAll(out)), whole_lines);

  Archive::Opened opened = Archive::Open(place_->Location(), Archive::Access::kRead);
  ASSERT_TRUE(opened.archive) << opened.error.toStdString();
  BeaconStore store;
  const ArchiveRead read = ReadArchiveIntoStore(*opened.archive, store);
  EXPECT_TRUE(read.error.isEmpty()) << read.error.toStdString();
  ASSERT_EQ(store.BeaconCount(), kBeacons - 3);
  std::vector<std::int64_t> named;
  for (const DamagedBeacon& d : read.damaged) {
    named.push_back(d.id);
    EXPECT_EQ(d.fcpu_time, times.at(d.id) + (d.id == 12 ? 1 : 0));
  }
  std::sort(named.begin(), named.end());
  EXPECT_EQ(named, damaged_ids);
  for (std::int64_t n = 1; n <= store.BeaconCount(); ++n) {
    const BeaconFrame& frame = *store.Frame(n);
    const QByteArray bytes(reinterpret_cast<const char*>(frame.data()), static_cast<qsizetype>(frame.size()));
    EXPECT_TRUE(std::none_of(damaged_ids.begin(), damaged_ids.end(), [&](std::int64_t id) { return frames.at(id) == bytes; }))
        << "beacon " << n;
  }
  opened.archive.reset();
  // Reading made nothing beside the archive.
  if (sqlite) {
    EXPECT_EQ(Beside(place_->Location().path), QStringList{QFileInfo(place_->Location().path).fileName()});
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, ArchiveDamageTest, archivetest::kBothBackends, archivetest::BackendName);

// A page in the middle of the file overwritten: no import goes into it, and it stays as it is.
TEST(ArchiveFileDamageTest, AnArchiveWithADamagedPageTakesNoImport) {
  test::TempDir dir;
  const QString archive = dir.Path(QStringLiteral("passes.db"));
  ASSERT_EQ(Decode({QStringLiteral("--archive"), archive, dir.Write(QStringLiteral("first.kss"), Generated(61, 2000))}).exit_code,
            0);
  {
    QFile file(archive);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    constexpr qint64 kPage = 16384;
    ASSERT_GT(file.size(), 8 * kPage);
    ASSERT_TRUE(file.seek(file.size() / kPage / 2 * kPage));
    ASSERT_EQ(file.write(QByteArray(kPage, '\x5a')), kPage);
  }
  const std::string damaged = test::ReadAll(archive);

  const ProgramRun run =
      Decode({QStringLiteral("--archive"), archive, dir.Write(QStringLiteral("second.kss"), Generated(62, 2000))});
  EXPECT_EQ(run.exit_code, 1) << run.out;
  EXPECT_NE(run.err.find("a damaged archive"), std::string::npos) << run.err;
  EXPECT_EQ(run.out.find("new in"), std::string::npos) << run.out;
  EXPECT_TRUE(test::ReadAll(archive) == damaged) << "the archive changed";
  EXPECT_FALSE(test::Exists(archive + QStringLiteral("-wal")));
  EXPECT_FALSE(test::Exists(archive + QStringLiteral("-shm")));
}

// Damage the file system never saw (the disk's own: the file's times stay as the last import left
// them) in a part of a big archive that an import does not touch. The import goes on without
// reading every page and stores all it brought; the damage is found where the beacons are read:
// a changed frame is left out of the export and named, a page SQLite cannot read ends the export
// with nothing written and makes the next import check every page again, which refuses it.
TEST(ArchiveFileDamageTest, DamageInAnUntouchedPartIsFoundWhereItIsRead) {
  struct Case {
    const char* name;
    bool whole_page;  // the frame's whole page overwritten, else one bit of the frame flipped
  };
  for (const Case& c : {Case{"a flipped bit", false}, Case{"an overwritten page", true}}) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const QString archive = dir.Path(QStringLiteral("passes.db"));
    ASSERT_EQ(
        Decode({QStringLiteral("--archive"), archive, dir.Write(QStringLiteral("first.kss"), Generated(63, 3000))}).exit_code, 0);
    QByteArray frame;
    {
      Archive::Opened opened = Archive::Open(*ParseArchiveLocation(archive).location, Archive::Access::kRead);
      ASSERT_TRUE(opened.archive) << opened.error.toStdString();
      QSqlQuery row(opened.archive->Database());
      ASSERT_TRUE(row.exec(QStringLiteral("SELECT frame FROM beacons WHERE id = 1500")) && row.next());
      frame = row.value(0).toByteArray();
    }
    struct stat before = {};
    ASSERT_EQ(::stat(QFile::encodeName(archive).constData(), &before), 0);
    if (c.whole_page) {
      constexpr qint64 kPage = 16384;
      QFile file(archive);
      ASSERT_TRUE(file.open(QIODevice::ReadWrite));
      const qint64 at = file.readAll().indexOf(frame);
      ASSERT_GT(at, 0);
      ASSERT_TRUE(file.seek(at / kPage * kPage));
      ASSERT_EQ(file.write(QByteArray(kPage, '\x5a')), kPage);
    } else {
      ASSERT_TRUE(FlipBitIn(archive, frame, 100));
    }
    const std::array<timespec, 2> times = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(archive).constData(), times.data(), 0), 0);

    const ProgramRun imported =
        Decode({QStringLiteral("--archive"), archive, dir.Write(QStringLiteral("second.kss"), Generated(64, 300))});
    EXPECT_EQ(imported.exit_code, 0) << imported.err;
    EXPECT_NE(imported.out.find("300 new in"), std::string::npos) << imported.out;

    const QString out = dir.Path(QStringLiteral("export.csv"));
    const ProgramRun exported = Decode({QStringLiteral("--archive"), archive, QStringLiteral("--export-csv"), out});
    EXPECT_EQ(exported.exit_code, 1) << exported.out;
    if (c.whole_page) {
      EXPECT_NE(exported.err.find("malformed"), std::string::npos) << exported.err;
      EXPECT_FALSE(test::Exists(out));
      const ProgramRun refused =
          Decode({QStringLiteral("--archive"), archive, dir.Write(QStringLiteral("third.kss"), Generated(65, 10))});
      EXPECT_EQ(refused.exit_code, 1) << refused.out;
      EXPECT_NE(refused.err.find("a damaged archive"), std::string::npos) << refused.err;
    } else {
      EXPECT_NE(exported.err.find("1 damaged beacon: id 1500 at "), std::string::npos) << exported.err;
      EXPECT_NE(exported.out.find("3299 beacons, CSV written"), std::string::npos) << exported.out;
    }
  }
}

// A damaged page of the index the export reads in time order: SQLite follows it without an error
// to fewer rows than the table holds. The export says so and writes nothing, and a read that
// takes the table in its own order still finds every beacon.
TEST(ArchiveFileDamageTest, AnExportThroughADamagedIndexFailsInsteadOfSkippingBeacons) {
  test::TempDir dir;
  const QString archive = dir.Path(QStringLiteral("passes.db"));
  ASSERT_EQ(Decode({QStringLiteral("--archive"), archive, dir.Write(QStringLiteral("first.kss"), Generated(63, 300))}).exit_code,
            0);
  qint64 page_bytes = 0;
  qint64 root = 0;
  {
    Archive::Opened opened = Archive::Open(*ParseArchiveLocation(archive).location, Archive::Access::kRead);
    ASSERT_TRUE(opened.archive) << opened.error.toStdString();
    QSqlQuery query(opened.archive->Database());
    ASSERT_TRUE(query.exec(QStringLiteral("PRAGMA page_size")) && query.next());
    page_bytes = query.value(0).toLongLong();
    ASSERT_TRUE(query.exec(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'beacons_by_time'")) && query.next());
    root = query.value(0).toLongLong();
  }
  // The index's first leaf (its root, at this size, or the first page below it) says it holds
  // 22 entries: the rest are skipped without a word.
  QFile file(archive);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.seek((root - 1) * page_bytes));
  const QByteArray page = file.read(page_bytes);
  qint64 leaf = root;
  if (static_cast<unsigned char>(page[0]) == 0x02) {  // an interior index page: its first child
    const auto at = static_cast<qsizetype>((static_cast<unsigned char>(page[12]) << 8) | static_cast<unsigned char>(page[13]));
    leaf = (static_cast<unsigned char>(page[at]) << 24) | (static_cast<unsigned char>(page[at + 1]) << 16) |
           (static_cast<unsigned char>(page[at + 2]) << 8) | static_cast<unsigned char>(page[at + 3]);
  }
  ASSERT_TRUE(file.seek((leaf - 1) * page_bytes));
  ASSERT_EQ(static_cast<unsigned char>(file.read(1)[0]), 0x0A) << "not an index leaf";
  ASSERT_TRUE(file.seek((leaf - 1) * page_bytes + 3));
  ASSERT_EQ(file.write(QByteArray("\x00\x16", 2)), 2);
  file.close();

  const QString out = dir.Path(QStringLiteral("export.csv"));
  const ProgramRun exported = Decode({QStringLiteral("--archive"), archive, QStringLiteral("--export-csv"), out});
  EXPECT_EQ(exported.exit_code, 1) << exported.out;
  EXPECT_NE(exported.err.find("index of beacons by time is damaged"), std::string::npos) << exported.err;
  EXPECT_NE(exported.err.find("of the 300 beacons stored"), std::string::npos) << exported.err;
  EXPECT_EQ(exported.out.find("CSV written"), std::string::npos) << exported.out;
  EXPECT_FALSE(test::Exists(out));

  Archive::Opened opened = Archive::Open(*ParseArchiveLocation(archive).location, Archive::Access::kRead);
  ASSERT_TRUE(opened.archive) << opened.error.toStdString();
  BeaconStore store;
  const ArchiveRead whole = ReadArchiveIntoStore(*opened.archive, store);
  EXPECT_TRUE(whole.error.isEmpty()) << whole.error.toStdString();
  EXPECT_EQ(whole.beacons, 300);
}

// An archive on a disk mounted read-only: the export and the window's read work, an import says
// why it cannot write (never that the file is no archive), and nothing changes on the disk.
TEST(ArchivePlaceTest, AnArchiveOnAReadOnlyDiskIsRead) {
  test::ScratchMount disk(8 << 20);
  if (!disk.IsMounted()) GTEST_SKIP() << disk.Problem().toStdString();
  test::TempDir dir;
  const QString capture = dir.Write(QStringLiteral("pass.kss"), Generated(71, 40));
  const QString archive = disk.Path(QStringLiteral("passes.db"));
  ASSERT_EQ(Decode({QStringLiteral("--archive"), archive, capture}).exit_code, 0);
  ASSERT_TRUE(disk.MakeReadOnly());
  const QStringList files = test::FilesIn(disk.Root());
  const std::string bytes = test::ReadAll(archive);

  const QString out = dir.Path(QStringLiteral("export.csv"));
  const ProgramRun exported = Decode({QStringLiteral("--archive"), archive, QStringLiteral("--export-csv"), out});
  EXPECT_EQ(exported.exit_code, 0) << exported.err;
  EXPECT_EQ(SortedBeaconLines(test::ReadAll(out)), SortedBeaconLines(test::ReadAll(dir.Path(QStringLiteral("pass.csv")))));
  {
    Archive::Opened opened = Archive::Open(*ParseArchiveLocation(archive).location, Archive::Access::kRead);
    ASSERT_TRUE(opened.archive) << opened.error.toStdString();
    BeaconStore store;
    const ArchiveRead read = ReadArchiveIntoStore(*opened.archive, store);
    EXPECT_TRUE(read.error.isEmpty() && read.damaged.empty()) << read.error.toStdString();
    EXPECT_EQ(store.BeaconCount(), 40);
  }
  const ProgramRun imported =
      Decode({QStringLiteral("--archive"), archive, dir.Write(QStringLiteral("more.kss"), Generated(72, 5))});
  EXPECT_EQ(imported.exit_code, 1);
  EXPECT_EQ(imported.err.find("not a QIB-2 archive"), std::string::npos) << imported.err;
  EXPECT_NE(imported.err.find("passes.db"), std::string::npos) << imported.err;
  EXPECT_EQ(test::FilesIn(disk.Root()), files);
  EXPECT_TRUE(test::ReadAll(archive) == bytes) << "the archive changed";
}

// A new archive on a disk with no room left: refused, and no empty archive (nor SQLite's files)
// stays behind to be taken for one later.
TEST(ArchivePlaceTest, ANewArchiveOnAFullDiskLeavesNothing) {
  test::ScratchMount disk(256 << 10);
  if (!disk.IsMounted()) GTEST_SKIP() << disk.Problem().toStdString();
  {
    QFile filler(disk.Path(QStringLiteral("filler")));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size()) {}
  }
  test::TempDir dir;
  const ProgramRun run = Decode({QStringLiteral("--archive"), disk.Path(QStringLiteral("passes.db")),
                                 dir.Write(QStringLiteral("pass.kss"), Generated(81, 20))});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("passes.db"), std::string::npos) << run.err;
  EXPECT_EQ(test::FilesIn(disk.Root()), QStringList{QStringLiteral("filler")});
}

}  // namespace
}  // namespace qib2
