#pragma once
// Files that are never left half-written: the bytes go to a temporary file that is renamed over
// the old one only when complete. Every replace goes through the rules of CheckWriteTarget.

#include <QSaveFile>
#include <QString>
#include <string_view>

namespace qib2 {

// Opens `file` without Qt's write buffer. Through the buffer, a write that fails in the flush
// inside commit() goes unnoticed and the incomplete file is renamed over the old one.
bool OpenUnbuffered(QSaveFile& file);

// Sets `file` to replace `path` and opens it unbuffered: links followed only while the runner owns
// them, an archive never replaced. Returns why it was not opened, or an empty text.
QString OpenToReplace(QSaveFile& file, const QString& path);

// Writes all of `bytes`. After a short write (a full disk, a file size limit) it writes again, so
// that the failing call leaves its reason in errorString(). False when not everything was written.
bool WriteAll(QFileDevice& file, std::string_view bytes);

struct WriteOutcome {
  bool written = false;
  QString path;
  QString error;  // why the file was not written; empty when it was
};

// Writes `bytes` to `path` through a temporary file renamed over the old one when complete.
WriteOutcome WriteWholeFile(const QString& path, std::string_view bytes);

}  // namespace qib2
