#pragma once
// Reading a small file that tells the program what to do (settings, tokens): a file that someone
// else could have written or chosen would let them steer it. The rules are those every write
// follows (FollowOwnLinks), and more:
//  - a link is followed only while the runner owns it;
//  - the file must be a regular file owned by the runner, which no other user may change;
//  - a FIFO, a device or a folder is refused without waiting on it;
//  - at most `max_bytes` are read: a file larger than that is not what it should be.

#include <QByteArray>
#include <QString>
#include <optional>

namespace qib2 {

struct OwnedFileRules {
  qint64 max_bytes = 1 << 20;
  // Refuses a file that other users can read too: one that holds secrets.
  bool private_to_owner = false;
};

struct OwnedFileRead {
  bool missing = false;             // nothing at the path (a link leading nowhere included)
  std::optional<QByteArray> bytes;  // the whole file, when it could be read
  QString refusal;                  // why it was not read, as "it is a FIFO, not a file"
};

OwnedFileRead ReadOwnedFile(const QString& path, const OwnedFileRules& rules = {});

}  // namespace qib2
