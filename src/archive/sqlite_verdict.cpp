#include "archive/sqlite_verdict.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <QByteArray>
#include <QFile>
#include <array>
#include <optional>

namespace qib2 {
namespace {

constexpr char kAttribute[] = "user.qib2.whole";

// The file's state, as a writer leaves it: what another writer changes.
std::optional<QByteArray> FileState(const QByteArray& name) {
  struct stat info = {};
  if (::lstat(name.constData(), &info) != 0) return std::nullopt;
  return QByteArray("1 ") + QByteArray::number(static_cast<qulonglong>(info.st_ino)) + ' ' +
         QByteArray::number(static_cast<qlonglong>(info.st_size)) + ' ' +
         QByteArray::number(static_cast<qlonglong>(info.st_mtim.tv_sec)) + '.' +
         QByteArray::number(static_cast<qlonglong>(info.st_mtim.tv_nsec));
}

}  // namespace

bool SqliteVerdictHolds(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  const std::optional<QByteArray> state = FileState(name);
  if (!state) return false;
  std::array<char, 128> kept{};
  const ssize_t size = ::lgetxattr(name.constData(), kAttribute, kept.data(), kept.size());
  return size > 0 && QByteArray(kept.data(), static_cast<qsizetype>(size)) == *state;
}

void KeepSqliteVerdict(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  // Setting the attribute changes the file's status time only, never what FileState names.
  if (const std::optional<QByteArray> state = FileState(name)) {
    ::lsetxattr(name.constData(), kAttribute, state->constData(), static_cast<std::size_t>(state->size()), 0);
  }
}

void DropSqliteVerdict(const QString& path) { ::lremovexattr(QFile::encodeName(path).constData(), kAttribute); }

}  // namespace qib2
