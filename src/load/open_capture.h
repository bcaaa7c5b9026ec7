#pragma once
// Opening a capture file, and why it could not be opened in the words of the classic file errors.

#include <QFile>
#include <QString>
#include <memory>

namespace qib2 {

// Failure numbers of the "Open Error" message, after the classic file error numbers.
inline constexpr int kErrorFileNotFound = 53;
inline constexpr int kErrorDeviceIo = 57;
inline constexpr int kErrorPermissionDenied = 70;
inline constexpr int kErrorPathAccess = 75;

struct OpenError {
  int number = 0;
  QString description;
};

struct OpenedCapture {
  std::unique_ptr<QFile> file;  // open for reading, or null
  OpenError error;              // why not, when file is null
};

// Only a regular file is opened: a FIFO would block the open, a device might never end.
OpenedCapture OpenCapture(const QString& path);

// The text of the "Open Error" message box, with CR LF line breaks.
QString OpenErrorText(const QString& path, const OpenError& error);

}  // namespace qib2
