#pragma once
// Output files beside the capture: their names, and writes that never leave a half-written file.

#include <QSaveFile>
#include <QString>
#include <string_view>

namespace qib2 {

// The capture path up to the first "." of its file name, plus `extension` (".csv", ".tlm").
// Folder names are not searched. A file name without a "." past its first character keeps its
// whole name: "/data/sat.v2/pass1.kss" gives "/data/sat.v2/pass1.csv", "/data/pass1" gives
// "/data/pass1.csv".
QString OutputPath(const QString& capture_path, QStringView extension);

// True when writing `output` would overwrite `capture`: the same path, or a link that leads to it
// (QSaveFile writes through a link into its target).
bool WouldReplaceCapture(const QString& output, const QString& capture);

// Opens `file` without Qt's write buffer. Through the buffer, a write that fails in the flush
// inside commit() goes unnoticed and the incomplete file is renamed over the old one.
bool OpenUnbuffered(QSaveFile& file);

// Writes all of `bytes`. After a short write (a full disk, a file size limit) it writes again, so
// that the failing call leaves its reason in errorString(). False when not everything was written.
bool WriteAll(QFileDevice& file, std::string_view bytes);

struct WriteOutcome {
  bool written = false;
  QString path;
  QString error;  // why the file was not written; empty when it was
};

}  // namespace qib2
