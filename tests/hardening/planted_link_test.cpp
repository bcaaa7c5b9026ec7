// A shared folder (mode 1777) where another user has planted links at the names the program is
// about to write, each leading to a file only the runner may write. No writer follows them: the
// earlier file stays as it was, the link stays a link, and the user is told why.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "archive/archive.h"
#include "archive/archive_export.h"
#include "support/child_process.h"
#include "files/atomic_file.h"
#include "hardening_support.h"

namespace qib2 {
namespace {

constexpr uid_t kOtherUser = 65534;
constexpr int kCannotSwitch = 77;
constexpr char kLinkRefusal[] = "it is a link owned by another user, not followed";

ArchiveLocation SqliteAt(const QString& path) {
  ArchiveLocation location;
  location.path = path;
  return location;
}

class PlantedLinkTest : public testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "another user can plant links only when the tests run as root";
    ASSERT_EQ(::chmod(QFile::encodeName(dir_.Path(".")).constData(), 0755), 0);
    ASSERT_TRUE(QDir().mkdir(dir_.Path("shared")));
    ASSERT_EQ(::chmod(QFile::encodeName(dir_.Path("shared")).constData(), 01777), 0);
  }
  // A file of the runner's outside the shared folder, and another user's link to it in there.
  QString Plant(const QString& name) {
    const QString victim = dir_.Write(name + ".victim", std::string("the runner's own file"));
    const QString link = dir_.Path("shared/" + name);
    const int code = test::RunInChild([&] {
      if (::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0) return kCannotSwitch;
      return ::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(link).constData()) == 0 ? 0 : 1;
    });
    EXPECT_EQ(code, 0) << "planting " << name.toStdString();
    return victim;
  }
  void ExpectUntouched(const QString& name, const QString& victim) {
    EXPECT_EQ(test::ReadAll(victim), "the runner's own file") << name.toStdString();
    EXPECT_TRUE(QFileInfo(dir_.Path("shared/" + name)).isSymLink()) << name.toStdString();
  }

  test::TempDir dir_;
};

TEST_F(PlantedLinkTest, BatchCommandWritesNeitherCsvNorReportThroughThem) {
  const QString capture = dir_.Write("shared/pass1.kss", test::GeneratedCapture(3));
  const QString csv_victim = Plant("pass1.csv");
  const QString report_victim = Plant("pass1.tlm");
  const test::BatchRun run = test::RunBatchOn(capture, true);
  EXPECT_EQ(run.code, 1);
  EXPECT_TRUE(test::Contains(run.out, ", CSV not written, report not written")) << run.out;
  EXPECT_TRUE(test::Contains(run.err, dir_.Path("shared/pass1.csv").toStdString() + " not written: " + kLinkRefusal)) << run.err;
  EXPECT_TRUE(test::Contains(run.err, dir_.Path("shared/pass1.tlm").toStdString() + " not written: " + kLinkRefusal)) << run.err;
  ExpectUntouched("pass1.csv", csv_victim);
  ExpectUntouched("pass1.tlm", report_victim);
}

// The window's chart exports write whole files; the archive writes its export and its SQLite file.
TEST_F(PlantedLinkTest, WholeFilesArchiveExportsAndArchivesAreNotWrittenThroughThem) {
  const QString picture_victim = Plant("chart.png");
  const WriteOutcome picture = WriteWholeFile(dir_.Path("shared/chart.png"), "picture");
  EXPECT_FALSE(picture.written);
  EXPECT_EQ(picture.error, kLinkRefusal);
  ExpectUntouched("chart.png", picture_victim);

  Archive::Opened archive = Archive::Open(SqliteAt(dir_.Path("own.db")), Archive::Access::kWrite);
  ASSERT_TRUE(archive.archive) << archive.error.toStdString();
  const QString export_victim = Plant("all.csv");
  const ArchiveExport exported =
      ExportArchiveCsv(*archive.archive, {}, dir_.Path("shared/all.csv"), TextFormats(test::CLocale()));
  EXPECT_FALSE(exported.csv.written);
  EXPECT_EQ(exported.csv.error, kLinkRefusal);
  ExpectUntouched("all.csv", export_victim);

  for (const QString& name : {QStringLiteral("passes.db"), QStringLiteral("wal.db-wal"), QStringLiteral("journal.db-journal")}) {
    const QString victim = Plant(name);
    const QString database = dir_.Path("shared/" + name.section(u'-', 0, 0));
    const Archive::Opened opened = Archive::Open(SqliteAt(database), Archive::Access::kWrite);
    EXPECT_FALSE(opened.archive) << name.toStdString();
    EXPECT_TRUE(opened.error.startsWith(dir_.Path("shared/" + name) + ": " + kLinkRefusal)) << opened.error.toStdString();
    ExpectUntouched(name, victim);
  }
}

}  // namespace
}  // namespace qib2
