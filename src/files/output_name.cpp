#include "files/output_name.h"

#include <QFile>
#include <algorithm>

#include <sys/stat.h>

namespace qib2 {

QString OutputPath(const QString& capture_path, QStringView extension) {
  qsizetype name_start = capture_path.lastIndexOf(u'/') + 1;
#ifdef _WIN32
  name_start = std::max(name_start, capture_path.lastIndexOf(u'\\') + 1);
#endif
  // A leading dot marks a hidden file, not an extension.
  const qsizetype dot = capture_path.indexOf(u'.', name_start + 1);
  const QString base = dot < 0 ? capture_path : capture_path.left(dot);
  return base + extension.toString();
}

bool WouldReplaceCapture(const QString& output, const QString& capture) {
  if (output == capture) return true;
  // The same file under another name: a link that leads to it, or a second hard link.
  struct stat output_info = {};
  struct stat capture_info = {};
  return ::stat(QFile::encodeName(output).constData(), &output_info) == 0 &&
         ::stat(QFile::encodeName(capture).constData(), &capture_info) == 0 && output_info.st_dev == capture_info.st_dev &&
         output_info.st_ino == capture_info.st_ino;
}

}  // namespace qib2
