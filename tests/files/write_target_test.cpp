// Which files a write may replace: the runner's own links are followed, anyone else's are not,
// and nothing that belongs to an archive is ever replaced, whatever its name.

#include "files/write_target.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "files/atomic_file.h"
#include "support/fixtures.h"

namespace qib2 {
namespace {

// A user id that is not the runner's: nobody's.
constexpr uid_t kOtherUser = 65534;

std::string SqliteHeader() { return std::string("SQLite format 3\0", 16) + std::string(84, '\x01'); }

struct ArchiveCase {
  const char* name;
  std::vector<std::pair<const char*, std::string>> files;  // the first is the one written to
  const char* refusal;                                     // nullptr: the write goes ahead
};

class ArchiveFileTest : public testing::TestWithParam<ArchiveCase> {};

TEST_P(ArchiveFileTest, NoWriteReplacesAnArchiveFile) {
  const ArchiveCase& c = GetParam();
  test::TempDir dir;
  for (const auto& [name, bytes] : c.files) dir.Write(QString::fromLatin1(name), bytes);
  const QString path = dir.Path(QString::fromLatin1(c.files.front().first));
  const WriteOutcome outcome = WriteWholeFile(path, "FCPU_Time;\r\n");
  if (c.refusal == nullptr) {
    EXPECT_TRUE(outcome.written) << outcome.error.toStdString();
    EXPECT_EQ(test::ReadAll(path), "FCPU_Time;\r\n");
    return;
  }
  EXPECT_FALSE(outcome.written);
  EXPECT_TRUE(outcome.error.contains(QString::fromLatin1(c.refusal))) << outcome.error.toStdString();
  for (const auto& [name, bytes] : c.files) EXPECT_EQ(test::ReadAll(dir.Path(QString::fromLatin1(name))), bytes) << name;
  EXPECT_EQ(test::FilesIn(dir.Path(".")).size(), static_cast<qsizetype>(c.files.size()));
}

const std::string kWalLittle = std::string("\x37\x7f\x06\x82", 4) + std::string(28, '\0');
const std::string kWalBig = std::string("\x37\x7f\x06\x83", 4) + std::string(28, '\0');
const std::string kJournal = std::string("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8) + std::string(20, '\0');

INSTANTIATE_TEST_SUITE_P(
    Files, ArchiveFileTest,
    testing::Values(
        ArchiveCase{"EarlierCsv", {{"pass.csv", "FCPU_Time;old\r\n"}}, nullptr},
        ArchiveCase{"SqliteDatabase", {{"pass.csv", SqliteHeader()}}, "it holds an archive (a SQLite database)"},
        ArchiveCase{"WriteAheadLogLittle", {{"m.db-wal", kWalLittle}}, "write-ahead log"},
        ArchiveCase{"WriteAheadLogBigUnderAnyName", {{"notes.txt", kWalBig}}, "write-ahead log"},
        ArchiveCase{"Journal", {{"m.db-journal", kJournal}}, "journal"},
        ArchiveCase{"EmptyWalBesideADatabase", {{"m.db-wal", ""}, {"m.db", SqliteHeader()}}, "belongs to the archive"},
        ArchiveCase{
            "ShmBesideADatabase", {{"m.db-shm", std::string(64, '\x18')}, {"m.db", SqliteHeader()}}, "belongs to the archive"},
        ArchiveCase{"WalNameBesideAPlainFile", {{"m.csv-wal", "x"}, {"m.csv", "FCPU_Time;\r\n"}}, nullptr},
        ArchiveCase{"HeaderTextWithoutItsNul", {{"about.txt", "SQLite format 3 is a file format.\n"}}, nullptr}),
    [](const testing::TestParamInfo<ArchiveCase>& param_info) { return param_info.param.name; });

// The links of a test folder: each made by the runner, then given to `owner`.
class LinkTest : public testing::Test {
 protected:
  void Link(const QString& name, const QString& target, uid_t owner) {
    const QByteArray path = QFile::encodeName(dir_.Path(name));
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), path.constData()), 0);
    if (owner != ::geteuid() && ::lchown(path.constData(), owner, static_cast<gid_t>(-1)) != 0) {
      GTEST_SKIP() << "only root can give a link to another user";
    }
  }
  test::TempDir dir_;
  test::TempDir elsewhere_;
};

TEST_F(LinkTest, OwnLinksAreFollowedOthersAreNot) {
  const QString victim = elsewhere_.Write(QStringLiteral("victim.csv"), std::string("victim"));
  const QString mine = elsewhere_.Write(QStringLiteral("mine.csv"), std::string("mine"));
  Link(QStringLiteral("own.csv"), mine, ::geteuid());
  Link(QStringLiteral("own-to-own.csv"), dir_.Path(QStringLiteral("own.csv")), ::geteuid());
  Link(QStringLiteral("foreign.csv"), victim, kOtherUser);
  Link(QStringLiteral("own-to-foreign.csv"), dir_.Path(QStringLiteral("foreign.csv")), ::geteuid());
  Link(QStringLiteral("foreign-dangling.csv"), elsewhere_.Path(QStringLiteral("new.csv")), kOtherUser);
  if (testing::Test::IsSkipped()) return;

  struct Case {
    const char* name;
    const char* told;  // nullptr: written into `mine`
  };
  for (const Case& c : {Case{"own.csv", nullptr}, Case{"own-to-own.csv", nullptr},
                        Case{"foreign.csv", "it is a link owned by another user, not followed"},
                        Case{"own-to-foreign.csv", "a link owned by another user, not followed"},
                        Case{"foreign-dangling.csv", "it is a link owned by another user, not followed"}}) {
    SCOPED_TRACE(c.name);
    const QString path = dir_.Path(QString::fromLatin1(c.name));
    const WriteOutcome outcome = WriteWholeFile(path, "new");
    EXPECT_EQ(outcome.written, c.told == nullptr) << outcome.error.toStdString();
    if (c.told != nullptr) {
      EXPECT_TRUE(outcome.error.contains(QString::fromLatin1(c.told))) << outcome.error.toStdString();
    }
    // A followed link stays a link; the file it leads to takes the bytes.
    EXPECT_TRUE(QFileInfo(path).isSymLink());
  }
  EXPECT_EQ(test::ReadAll(mine), "new");
  EXPECT_EQ(test::ReadAll(victim), "victim");
  EXPECT_EQ(test::FilesIn(elsewhere_.Path(".")), (QStringList{"mine.csv", "victim.csv"}));
}

// The runner's own link to an archive leads to a file that no write may replace.
TEST_F(LinkTest, OwnLinkToAnArchiveIsRefused) {
  const QString archive = elsewhere_.Write(QStringLiteral("passes.db"), SqliteHeader());
  Link(QStringLiteral("pass.csv"), archive, ::geteuid());
  const WriteOutcome outcome = WriteWholeFile(dir_.Path(QStringLiteral("pass.csv")), "new");
  EXPECT_FALSE(outcome.written);
  EXPECT_TRUE(outcome.error.contains(QStringLiteral("holds an archive"))) << outcome.error.toStdString();
  EXPECT_EQ(test::ReadAll(archive), SqliteHeader());
}

TEST_F(LinkTest, SqliteFileAndItsCompanionsAtForeignLinks) {
  const QString victim = elsewhere_.Write(QStringLiteral("victim"), std::string("victim"));
  Link(QStringLiteral("foreign.db"), victim, kOtherUser);
  Link(QStringLiteral("mine.db-wal"), victim, kOtherUser);
  Link(QStringLiteral("own.db"), dir_.Path(QStringLiteral("mine.db")), ::geteuid());
  if (testing::Test::IsSkipped()) return;
  EXPECT_TRUE(SqliteLinkRefusal(dir_.Path(QStringLiteral("foreign.db"))).contains(QStringLiteral("owned by another user")));
  // The companion lies beside the file the runner's link leads to.
  const QString refusal = SqliteLinkRefusal(dir_.Path(QStringLiteral("own.db")));
  EXPECT_TRUE(refusal.startsWith(dir_.Path(QStringLiteral("mine.db-wal")))) << refusal.toStdString();
  EXPECT_TRUE(SqliteLinkRefusal(dir_.Path(QStringLiteral("new.db"))).isEmpty());
}

}  // namespace
}  // namespace qib2
