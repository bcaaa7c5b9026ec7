#pragma once
// Whether a SQLite archive must be checked page by page before a write. That check (PRAGMA
// quick_check) reads the whole file, seconds for a year of passes, so each writer of this program
// that found the file whole (or made it) leaves the verdict on the file when it closes: an
// extended attribute naming the file's state then (inode, size, modification time). The next
// writer that finds the file in that very state takes the verdict instead of reading every page;
// anything else that wrote to the file since (another program, a copy, a restored backup) changed
// that state and brings the whole check back. Damage that changes no file time (the disk's own)
// meets SQLite's checks of every page a write reads (cell_size_check), and the SHA-256 of every
// beacon read. A file system without extended attributes keeps no verdict: every write checks.

#include <QString>

namespace qib2 {

// True when the verdict on the file at `path` names the file's present state.
bool SqliteVerdictHolds(const QString& path);
// Leaves the verdict naming the file's present state (after its last writer closed).
void KeepSqliteVerdict(const QString& path);
// Takes it away, where the file allows: damage was met, so the next writer checks every page.
void DropSqliteVerdict(const QString& path);

}  // namespace qib2
