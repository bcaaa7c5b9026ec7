#include "files/write_target.h"

#include <QFile>
#include <QFileInfo>
#include <array>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qib2 {
namespace {

// The kernel gives up on a path after as many links.
constexpr int kMaxLinks = 40;

constexpr std::string_view kSqliteHeader{"SQLite format 3\0", 16};
constexpr std::array<unsigned char, 8> kJournalMagic{0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
constexpr std::uint32_t kWalMagicLittle = 0x377f0682;
constexpr std::uint32_t kWalMagicBig = 0x377f0683;
constexpr std::array<const char*, 3> kSqliteCompanions{"-wal", "-shm", "-journal"};

enum class Content : unsigned char { kOther, kSqliteDatabase, kWriteAheadLog, kJournal };

QByteArray Native(const QString& path) { return QFile::encodeName(path); }

// What the first bytes of a regular file say it is. Nothing is read from anything else: a FIFO or
// a device has no header, and reading one could wait for good.
Content ReadContent(const QString& path, bool follow_links) {
  const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (follow_links ? 0 : O_NOFOLLOW);
  const int fd = ::open(Native(path).constData(), flags);
  if (fd < 0) return Content::kOther;
  struct stat info = {};
  std::array<unsigned char, 16> head{};
  ssize_t got = -1;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) got = ::pread(fd, head.data(), head.size(), 0);
  ::close(fd);
  if (got == static_cast<ssize_t>(head.size()) && std::memcmp(head.data(), kSqliteHeader.data(), head.size()) == 0) {
    return Content::kSqliteDatabase;
  }
  if (got >= 4) {
    const std::uint32_t magic =
        (std::uint32_t{head[0]} << 24) | (std::uint32_t{head[1]} << 16) | (std::uint32_t{head[2]} << 8) | std::uint32_t{head[3]};
    if (magic == kWalMagicLittle || magic == kWalMagicBig) return Content::kWriteAheadLog;
  }
  if (got >= 8 && std::memcmp(head.data(), kJournalMagic.data(), kJournalMagic.size()) == 0) return Content::kJournal;
  return Content::kOther;
}

// Why `path` must not be replaced because it belongs to an archive, or an empty text.
QString ArchiveRefusal(const QString& path) {
  switch (ReadContent(path, false)) {
    case Content::kSqliteDatabase: return QStringLiteral("it holds an archive (a SQLite database), which is never replaced");
    case Content::kWriteAheadLog: return QStringLiteral("it holds an archive's write-ahead log, which is never replaced");
    case Content::kJournal: return QStringLiteral("it holds an archive's journal, which is never replaced");
    case Content::kOther: break;
  }
  // The -shm file has no header of its own, and a -wal file may be empty between checkpoints:
  // their names beside a database give them away.
  for (const char* suffix : kSqliteCompanions) {
    const QString companion = QString::fromLatin1(suffix);
    if (!path.endsWith(companion) || path.size() == companion.size()) continue;
    const QString database = path.chopped(companion.size());
    if (ReadContent(database, true) == Content::kSqliteDatabase) {
      return QStringLiteral("it belongs to the archive %1, which is never replaced").arg(database);
    }
  }
  return {};
}

// Where the link at `link` leads, read as the kernel reads it: relative to the link's folder.
QString LinkTarget(const QString& link) {
  std::array<char, 4096> buffer{};
  const ssize_t size = ::readlink(Native(link).constData(), buffer.data(), buffer.size());
  if (size < 0 || static_cast<std::size_t>(size) >= buffer.size()) return {};
  const QString target = QFile::decodeName(QByteArray(buffer.data(), size));
  if (target.startsWith(u'/')) return target;
  return QFileInfo(link).path() + u'/' + target;
}

}  // namespace

FileIdentity IdentityAt(const QString& path) {
  struct stat info = {};
  if (::lstat(Native(path).constData(), &info) != 0) return {};
  return {true, static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

WriteTarget FollowOwnLinks(const QString& path) {
  WriteTarget target{path, {}, {}};
  for (int followed = 0;; ++followed) {
    struct stat info = {};
    if (::lstat(Native(target.path).constData(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
    if (info.st_uid != ::geteuid()) {
      target.refusal = target.path == path
                           ? QStringLiteral("it is a link owned by another user, not followed")
                           : QStringLiteral("it leads to %1, a link owned by another user, not followed").arg(target.path);
      return target;
    }
    const QString next = LinkTarget(target.path);
    if (followed == kMaxLinks || next.isEmpty()) {
      target.refusal = QStringLiteral("its links cannot be followed to a file");
      return target;
    }
    target.path = next;
  }
  target.found = IdentityAt(target.path);
  return target;
}

WriteTarget CheckWriteTarget(const QString& path) {
  WriteTarget target = FollowOwnLinks(path);
  if (target.refusal.isEmpty()) target.refusal = ArchiveRefusal(target.path);
  return target;
}

QString SqliteLinkRefusal(const QString& database_path) {
  const WriteTarget database = FollowOwnLinks(database_path);
  if (!database.refusal.isEmpty()) return QStringLiteral("%1: %2").arg(database_path, database.refusal);
  // SQLite keeps its companions beside the file the links lead to.
  for (const char* suffix : kSqliteCompanions) {
    const QString companion = database.path + QString::fromLatin1(suffix);
    if (const WriteTarget found = FollowOwnLinks(companion); !found.refusal.isEmpty()) {
      return QStringLiteral("%1: %2").arg(companion, found.refusal);
    }
  }
  return {};
}

bool PathTaken(const QString& path) { return IdentityAt(path).exists; }

}  // namespace qib2
