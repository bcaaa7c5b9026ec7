#include "files/atomic_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <array>

#include <sys/stat.h>
#include <unistd.h>

#include "files/write_target.h"

namespace qib2 {
namespace {

FileIdentity FolderIdentity(const QString& folder) {
  struct stat info = {};
  if (::stat(QFile::encodeName(folder).constData(), &info) != 0) return {};
  return {true, static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// The folder the open file's temporary lives in, which is the folder it will be renamed into. An
// unnamed temporary reads as "<folder>/#<inode> (deleted)"; either way the folder is all before the
// last "/".
FileIdentity TemporaryFolder(const QSaveFile& file) {
  const QByteArray fd_link = "/proc/self/fd/" + QByteArray::number(file.handle());
  std::array<char, 4096> buffer{};
  const ssize_t size = ::readlink(fd_link.constData(), buffer.data(), buffer.size());
  if (size <= 0 || static_cast<std::size_t>(size) >= buffer.size()) return {};
  const QByteArray temporary(buffer.data(), size);
  return FolderIdentity(QFile::decodeName(temporary.left(temporary.lastIndexOf('/') + 1)));
}

}  // namespace

bool OpenUnbuffered(QSaveFile& file) { return file.open(QIODevice::WriteOnly | QIODevice::Unbuffered); }

QString OpenToReplace(QSaveFile& file, const QString& path) {
  const WriteTarget target = CheckWriteTarget(path);
  if (!target.refusal.isEmpty()) return target.refusal;
  // QSaveFile follows a link at its name to the link's target. Handed the end of the runner's own
  // links, it finds none, unless one was planted since the check: what it opened is checked
  // against what was checked, the name and the folder its file will be renamed into.
  file.setFileName(target.path);
  if (!OpenUnbuffered(file)) return file.errorString();
  const bool same_folder = !QFile::exists(QStringLiteral("/proc/self/fd")) ||
                           TemporaryFolder(file) == FolderIdentity(QFileInfo(target.path).absolutePath());
  if (IdentityAt(target.path) != target.found || !same_folder) {
    file.cancelWriting();
    return QStringLiteral("it changed while it was being opened, not written");
  }
  return {};
}

bool WriteAll(QFileDevice& file, std::string_view bytes) {
  const char* next = bytes.data();
  auto left = static_cast<qint64>(bytes.size());
  while (left > 0) {
    const qint64 written = file.write(next, left);
    if (written <= 0) return false;
    next += written;
    left -= written;
  }
  return true;
}

WriteOutcome WriteWholeFile(const QString& path, std::string_view bytes) {
  WriteOutcome outcome{false, path, {}};
  QSaveFile file;
  if (const QString refused = OpenToReplace(file, path); !refused.isEmpty()) {
    outcome.error = refused;
    return outcome;
  }
  if (!WriteAll(file, bytes) || !file.commit()) {
    outcome.error = file.errorString();
    return outcome;
  }
  outcome.written = true;
  return outcome;
}

}  // namespace qib2
