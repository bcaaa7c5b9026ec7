#pragma once
// Reading a small file the user names (limits, and the like) whole: only a regular file, looked
// at without waiting, since opening a FIFO waits for a writer and a device never ends; and at
// most `max_bytes`, since a larger file is not what it should be. Who owns it does not matter
// here (a shared limits file is fine); files that steer the program read through owned_file.h.

#include <QByteArray>
#include <QString>
#include <optional>

#include <sys/types.h>

namespace qib2 {

struct SmallFileRead {
  std::optional<QByteArray> bytes;  // the whole file, when it could be read
  QString refusal;                  // why not, as "it is a FIFO, not a file"
};

SmallFileRead ReadSmallFile(const QString& path, qint64 max_bytes);

// What a file that is no regular file is, for a refusal: "a FIFO", "a device", "a folder", ...
QString FileKindText(mode_t mode);

}  // namespace qib2
