#include "store/output_file.h"

#include <QFileInfo>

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

bool OpenUnbuffered(QSaveFile& file) { return file.open(QIODevice::WriteOnly | QIODevice::Unbuffered); }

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

}  // namespace qib2
