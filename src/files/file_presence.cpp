#include "files/file_presence.h"

#include <QFile>

#include <sys/stat.h>

namespace qib2 {

QString MissingFromPath(QFileDevice& file, const QString& path) {
  struct stat opened = {};
  struct stat named = {};
  if (::fstat(file.handle(), &opened) != 0) return {};  // nothing to compare with: no verdict
  if (opened.st_nlink == 0) return QStringLiteral("%1 is no longer there: it was removed while it was written").arg(path);
  if (::lstat(QFile::encodeName(path).constData(), &named) != 0 || named.st_dev != opened.st_dev ||
      named.st_ino != opened.st_ino) {
    return QStringLiteral("%1 is no longer there: it or its folder was moved or replaced while it was written").arg(path);
  }
  return {};
}

}  // namespace qib2
