#include "files/owned_file.h"

#include <QFile>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/small_file.h"
#include "files/write_target.h"

namespace qib2 {
namespace {

QString Mode(mode_t mode) { return QStringLiteral("%1").arg(mode & 07777, 4, 8, QLatin1Char('0')); }

QString SizeText(qint64 bytes) {
  if (bytes % (1 << 20) == 0) return QStringLiteral("%1 MiB").arg(bytes >> 20);
  if (bytes % (1 << 10) == 0) return QStringLiteral("%1 KiB").arg(bytes >> 10);
  return QStringLiteral("%1 bytes").arg(bytes);
}

OwnedFileRead Refused(const QString& why) { return {false, std::nullopt, why}; }

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

OwnedFileRead ReadOwnedFile(const QString& path, const OwnedFileRules& rules) {
  const WriteTarget target = FollowOwnLinks(path);
  if (!target.refusal.isEmpty()) return Refused(target.refusal);
  if (!target.found.exists) return {true, std::nullopt, {}};
  // Not following a link here: one planted since the check above is refused, not read. Without
  // blocking: opening a FIFO would wait for a writer.
  const Descriptor fd(::open(QFile::encodeName(target.path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return {true, std::nullopt, {}};
    if (errno == ELOOP) return Refused(QStringLiteral("it became a link while it was read, not followed"));
    return Refused(QString::fromLocal8Bit(std::strerror(errno)));
  }
  struct stat info = {};
  if (::fstat(fd.get(), &info) != 0) return Refused(QString::fromLocal8Bit(std::strerror(errno)));
  if (!S_ISREG(info.st_mode)) return Refused(QStringLiteral("it is %1, not a file").arg(FileKindText(info.st_mode)));
  if (static_cast<std::uint64_t>(info.st_dev) != target.found.device ||
      static_cast<std::uint64_t>(info.st_ino) != target.found.inode) {
    return Refused(QStringLiteral("it was replaced while it was read"));
  }
  if (info.st_uid != ::geteuid()) {
    return Refused(QStringLiteral("it is owned by another user (uid %1)").arg(info.st_uid));
  }
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return Refused(QStringLiteral("other users can change it (mode %1): chmod go-w it").arg(Mode(info.st_mode)));
  }
  if (rules.private_to_owner && (info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    return Refused(QStringLiteral("other users can read it (mode %1): chmod 600 it").arg(Mode(info.st_mode)));
  }
  // Read to the limit and one byte past it: the size fstat gives may change meanwhile.
  QByteArray bytes(rules.max_bytes + 1, Qt::Uninitialized);
  qint64 got = 0;
  while (got < bytes.size()) {
    const ssize_t step = ::read(fd.get(), bytes.data() + got, static_cast<std::size_t>(bytes.size() - got));
    if (step < 0 && errno == EINTR) continue;
    if (step < 0) return Refused(QString::fromLocal8Bit(std::strerror(errno)));
    if (step == 0) break;
    got += step;
  }
  if (got > rules.max_bytes) return Refused(QStringLiteral("it is larger than %1").arg(SizeText(rules.max_bytes)));
  bytes.truncate(got);
  return {false, std::move(bytes), {}};
}

}  // namespace qib2
