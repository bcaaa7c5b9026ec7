#include "files/output_name.h"

#include <QFileInfo>
#include <algorithm>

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
  const QString target = QFileInfo(output).canonicalFilePath();
  return !target.isEmpty() && target == QFileInfo(capture).canonicalFilePath();
}

}  // namespace qib2
