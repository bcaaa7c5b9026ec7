#pragma once
// Which file a write may replace. Two rules hold for every file the program writes:
//  - a link is followed only when the user running the program owns it, as the kernel's
//    protected-symlinks rule has it, so that a link someone else planted in a shared folder never
//    chooses what is overwritten;
//  - an archive is never replaced, whatever its name: a SQLite database, its write-ahead log or
//    rollback journal, and the -wal, -shm or -journal file beside a database.

#include <QString>
#include <cstdint>

namespace qib2 {

struct FileIdentity {
  bool exists = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The file at `path` itself, a link not followed.
FileIdentity IdentityAt(const QString& path);

struct WriteTarget {
  QString path;        // the file a write replaces: `path`, or where the runner's own links lead
  QString refusal;     // why nothing may be written there; empty when it may
  FileIdentity found;  // what was at `path` when it was checked, to check the opened file against
};

// Follows the links at `path` while the runner owns them; a link owned by anyone else is refused.
WriteTarget FollowOwnLinks(const QString& path);

// FollowOwnLinks, then refuses a target that belongs to an archive.
WriteTarget CheckWriteTarget(const QString& path);

// For a SQLite file opened for writing: refuses a link owned by another user at the database's
// path or at the names of the files SQLite keeps beside it.
QString SqliteLinkRefusal(const QString& database_path);

// True when `path` names something, a link leading nowhere included.
bool PathTaken(const QString& path);

}  // namespace qib2
