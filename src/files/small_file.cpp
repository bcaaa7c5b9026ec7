#include "files/small_file.h"

#include <QFile>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qib2 {

QString FileKindText(mode_t mode) {
  if (S_ISFIFO(mode)) return QStringLiteral("a FIFO");
  if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("a device");
  if (S_ISDIR(mode)) return QStringLiteral("a folder");
  if (S_ISSOCK(mode)) return QStringLiteral("a socket");
  return QStringLiteral("not a regular file");
}

SmallFileRead ReadSmallFile(const QString& path, qint64 max_bytes) {
  // Without blocking: a FIFO opens at once instead of waiting for a writer, and is then refused.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {std::nullopt, QString::fromLocal8Bit(std::strerror(errno))};
  struct stat info = {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    const QString why = S_ISREG(info.st_mode) ? QString::fromLocal8Bit(std::strerror(errno))
                                              : QStringLiteral("it is %1, not a file").arg(FileKindText(info.st_mode));
    ::close(fd);
    return {std::nullopt, why};
  }
  QFile file;
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return {std::nullopt, file.errorString()};
  }
  QByteArray bytes = file.read(max_bytes + 1);
  if (file.error() != QFileDevice::NoError) return {std::nullopt, file.errorString()};
  if (bytes.size() > max_bytes) return {std::nullopt, QStringLiteral("it is larger than %1 bytes").arg(max_bytes)};
  return {std::move(bytes), {}};
}

}  // namespace qib2
