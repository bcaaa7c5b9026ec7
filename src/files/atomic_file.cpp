#include "files/atomic_file.h"

#include <QSaveFile>

namespace qib2 {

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

WriteOutcome WriteWholeFile(const QString& path, std::string_view bytes) {
  WriteOutcome outcome{false, path, {}};
  QSaveFile file(path);
  if (!OpenUnbuffered(file) || !WriteAll(file, bytes) || !file.commit()) {
    outcome.error = file.errorString();
    return outcome;
  }
  outcome.written = true;
  return outcome;
}

}  // namespace qib2
