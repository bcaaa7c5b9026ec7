#include "share/kept_recording.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

namespace qib2 {
namespace {

// More than ever run at once; two recordings of one name come from different folders.
constexpr int kMaxSuffix = 999;

QString ErrnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

}  // namespace

bool IsKeptName(const QString& name) {
  return !name.isEmpty() && !name.contains(u'/') && name != QStringLiteral(".") && name != QStringLiteral("..");
}

std::unique_ptr<KeptRecording> KeptRecording::Keep(const QString& folder, const QString& recording, QString& error) {
  if (!QDir().mkpath(folder) || !QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
    error = QStringLiteral("cannot make %1").arg(folder);
    return nullptr;
  }
  const int fd = ::open(QFile::encodeName(recording).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    error = QStringLiteral("cannot open %1: %2").arg(recording, ErrnoText(errno));
    return nullptr;
  }
  // Held before the link exists, so nobody ever sees it unheld while this reception runs.
  if (::flock(fd, LOCK_SH) != 0) {
    error = QStringLiteral("cannot lock %1: %2").arg(recording, ErrnoText(errno));
    ::close(fd);
    return nullptr;
  }
  // The file this reception opened, whatever its path leads to by now.
  const QByteArray opened = "/proc/self/fd/" + QByteArray::number(fd);
  const QFileInfo info(recording);
  for (int n = 1; n <= kMaxSuffix; ++n) {
    const QString name = n == 1 ? info.fileName() : QStringLiteral("%1-%2").arg(info.fileName()).arg(n);
    const QByteArray link = QFile::encodeName(QDir(folder).filePath(name));
    if (::linkat(AT_FDCWD, opened.constData(), AT_FDCWD, link.constData(), AT_SYMLINK_FOLLOW) == 0) {
      return std::unique_ptr<KeptRecording>(new KeptRecording(fd, name));
    }
    if (errno != EEXIST) {
      error = QStringLiteral("cannot link %1 into %2: %3").arg(recording, folder, ErrnoText(errno));
      break;
    }
  }
  if (error.isEmpty()) error = QStringLiteral("every name for %1 is taken in %2").arg(info.fileName(), folder);
  ::close(fd);
  return nullptr;
}

KeptRecording::~KeptRecording() { ::close(fd_); }

bool ForgetKeptRecording(const QString& folder, const QString& name, const std::function<bool()>& unused) {
  if (!IsKeptName(name)) return false;
  const QByteArray path = QFile::encodeName(QDir(folder).filePath(name));
  const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  bool gone = false;
  // Only a link nobody holds: the reception that writes it may still stage beacons of it.
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && unused()) gone = ::unlink(path.constData()) == 0;
  ::close(fd);
  return gone;
}

}  // namespace qib2
