// Files that steer the program (settings, tokens) are read only when they are the runner's own:
// no FIFO to wait on, no device to read for ever, nothing another user could have written or
// chosen through a link, nothing past the size a real one has.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/owned_file.h"
#include "support/child_process.h"
#include "support/fixtures.h"

namespace qib2 {
namespace {

// Each test sets up a path of some kind in a fresh temporary folder, passes it to ReadOwnedFile
// and checks which of three answers comes back: the bytes, a missing mark, or a refusal text. The
// first two tests need no special rights and vary kind, size and mode. The last needs root,
// because it puts a file and a link of another user in a shared folder. Children run the reads
// that could hang and the step that gives up root. The uid here also appears in an expected
// refusal text, so the two must change together.
constexpr uid_t kOtherUser = 65534;
// Differs from the 0 and 1 that report the symlink call, so a failed switch of user shows as its
// own exit code.
constexpr int kCannotSwitch = 77;

// The returned array is a temporary that lives to the end of the full expression, so constData()
// on it is valid only within the call it is passed to.
QByteArray Native(const QString& path) { return QFile::encodeName(path); }

TEST(OwnedFileTest, ReadsTheRunnersOwnFileWholeAndTakesNothingAtThePathAsMissing) {
  test::TempDir dir;
  const QString file = dir.Write("settings", std::string("{\"a\": 1}"));
  ASSERT_EQ(::chmod(Native(file).constData(), 0644), 0);
  ASSERT_EQ(::symlink(Native(file).constData(), Native(dir.Path("own-link")).constData()), 0);
  // The link itself exists but its target is never created; this must count as missing, not as a
  // refusal.
  ASSERT_EQ(::symlink(Native(dir.Path("nowhere")).constData(), Native(dir.Path("dangling")).constData()), 0);
  for (const char* name : {"settings", "own-link"}) {
    const OwnedFileRead read = ReadOwnedFile(dir.Path(name));
    ASSERT_TRUE(read.bytes) << name << ": " << read.refusal.toStdString();
    EXPECT_EQ(*read.bytes, QByteArray("{\"a\": 1}")) << name;
  }
  for (const char* name : {"missing", "dangling"}) {
    const OwnedFileRead read = ReadOwnedFile(dir.Path(name));
    EXPECT_TRUE(read.missing) << name;
    EXPECT_FALSE(read.bytes) << name;
    EXPECT_TRUE(read.refusal.isEmpty()) << name;
  }
}

TEST(OwnedFileTest, RefusesWhatIsNoFileOrTooLargeOrOpenToOthersWithoutWaiting) {
  test::TempDir dir;
  // Nothing ever opens the writing end, so a plain blocking open for reading would wait here.
  ASSERT_EQ(::mkfifo(Native(dir.Path("fifo")).constData(), 0600), 0);
  ASSERT_TRUE(QDir().mkdir(dir.Path("folder")));
  // 64 and 65 bytes stand on either side of the 64-byte rule below: the limit itself is still
  // allowed.
  const QString at_limit = dir.Write("at-limit", std::string(64, 'x'));
  const QString over_limit = dir.Write("over-limit", std::string(65, 'x'));
  const QString group_writable = dir.Write("group-writable", std::string("{}"));
  // Group write alone is enough for a refusal: 0620 & 022 is 020, while 0644 & 022 is 0 and passes
  // unless the rules also forbid reading by others.
  ASSERT_EQ(::chmod(Native(group_writable).constData(), 0620), 0);
  const QString world_writable = dir.Write("world-writable", std::string("{}"));
  ASSERT_EQ(::chmod(Native(world_writable).constData(), 0666), 0);
  const QString readable = dir.Write("readable", std::string("{}"));
  ASSERT_EQ(::chmod(Native(readable).constData(), 0644), 0);
  const struct {
    QString path;
    OwnedFileRules rules;
    const char* refusal;  // nullptr: read
  } cases[] = {
      {dir.Path("fifo"), {}, "it is a FIFO, not a file"},
      {QStringLiteral("/dev/zero"), {}, "it is a device, not a file"},
      {QStringLiteral("/dev/null"), {}, "it is a device, not a file"},
      {dir.Path("folder"), {}, "it is a folder, not a file"},
      {at_limit, {64, false}, nullptr},
      {over_limit, {64, false}, "it is larger than 64 bytes"},
      {over_limit, {1 << 20, false}, nullptr},
      {group_writable, {}, "other users can change it (mode 0620): chmod go-w it"},
      {world_writable, {}, "other users can change it (mode 0666): chmod go-w it"},
      {readable, {}, nullptr},
      {readable, {1 << 20, true}, "other users can read it (mode 0644): chmod 600 it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    // In a child: a read that waits on the FIFO or reads /dev/zero for ever shows as a failure,
    // not as a suite that hangs.
    const int code = test::RunInChild(
        [&] {
          const OwnedFileRead read = ReadOwnedFile(c.path, c.rules);
          // The size is compared with the file's own, so a 64-byte file returned as 63 bytes gives
          // 3 instead of passing.
          if (read.bytes) return read.bytes->size() == QFileInfo(c.path).size() ? 0 : 3;
          return read.refusal == QLatin1String(c.refusal ? c.refusal : "") ? 1 : 2;
        },
        std::chrono::seconds(20));
    EXPECT_EQ(code, c.refusal ? 1 : 0) << "0: read whole, 1: the expected refusal, 2: another refusal, 3: read in part";
    if (code == 2) {
      EXPECT_EQ(ReadOwnedFile(c.path, c.rules).refusal.toStdString(), c.refusal);
    }
  }
}

class OwnedByOthersTest : public testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "files and links of another user can be made only when the tests run as root";
    // The other user needs search permission on the parent folder to reach the shared one.
    ASSERT_EQ(::chmod(Native(dir_.Path(".")).constData(), 0755), 0);
    ASSERT_TRUE(QDir().mkdir(dir_.Path("shared")));
    // Set by chmod because the umask trims the mode mkdir gives. Everyone may create entries, and
    // the sticky bit keeps users from removing each other's.
    ASSERT_EQ(::chmod(Native(dir_.Path("shared")).constData(), 01777), 0);
  }
  test::TempDir dir_;
};

TEST_F(OwnedByOthersTest, NeitherAnotherUsersFileNorTheirLinkToTheRunnersFileIsRead) {
  const QString theirs = dir_.Write("shared/theirs", std::string("{}"));
  // With no rights for group or others, ownership is the only ground left for a refusal.
  ASSERT_EQ(::chmod(Native(theirs).constData(), 0600), 0);
  ASSERT_EQ(::chown(Native(theirs).constData(), kOtherUser, kOtherUser), 0);
  const QString own = dir_.Write("own", std::string("{}"));
  const QString link = dir_.Path("shared/planted");
  // Root given up through setuid cannot be regained, so the switch happens in a child and the test
  // itself stays root.
  const int planted = test::RunInChild([&] {
    // The group goes first: after setuid the process would no longer be allowed to change it.
    if (::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0) return kCannotSwitch;
    return ::symlink(Native(own).constData(), Native(link).constData()) == 0 ? 0 : 1;
  });
  ASSERT_EQ(planted, 0);
  const OwnedFileRead their_file = ReadOwnedFile(theirs);
  EXPECT_FALSE(their_file.bytes);
  EXPECT_EQ(their_file.refusal.toStdString(), "it is owned by another user (uid 65534)");
  const OwnedFileRead their_link = ReadOwnedFile(link);
  EXPECT_FALSE(their_link.bytes);
  // The target is the runner's own, so the link's owner decides; the first test follows a link the
  // runner made.
  EXPECT_EQ(their_link.refusal.toStdString(), "it is a link owned by another user, not followed");
}

}  // namespace
}  // namespace qib2
