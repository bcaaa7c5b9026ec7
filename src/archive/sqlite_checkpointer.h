#pragma once
// Checkpoints a SQLite archive's WAL from a connection and a thread of its own. A writer that
// checkpoints itself, when a commit has filled the WAL, holds that commit while the pages are
// copied into the file and synced: a tenth of a second and more, which a server answering
// stations within milliseconds cannot spend on one of them. Here a commit only wakes the thread,
// and the writer goes on appending to the WAL while the copy runs.

#include <QString>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

struct sqlite3;

namespace qib2 {

class SqliteCheckpointer {
 public:
  // Takes the checkpoints over from `writer`, a connection in WAL mode to the file at `path`:
  // one starts whenever a commit leaves `pages` pages or more in the WAL. The WAL starts over
  // once a copy has caught up with it between two commits; 4 times `pages` behind (steady load,
  // no pause between commits) the writer copies the rest itself. Null, with `error`, when the
  // file cannot be opened a second time or is not in WAL mode.
  static std::unique_ptr<SqliteCheckpointer> Start(sqlite3* writer, const QString& path, int pages, QString& error);

  // Ends the thread and gives the checkpoints back to the writer, which must still be open.
  ~SqliteCheckpointer();
  SqliteCheckpointer(const SqliteCheckpointer&) = delete;
  SqliteCheckpointer& operator=(const SqliteCheckpointer&) = delete;

  // Checkpoints run so far, whole or in part (for tests).
  int Runs() const;

 private:
  SqliteCheckpointer(sqlite3* writer, sqlite3* own, int pages);
  static int Committed(void* self, sqlite3* db, const char* name, int pages);
  void Run();

  sqlite3* const writer_;
  sqlite3* const own_;
  const int pages_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool due_ = false;
  bool copying_ = false;  // the thread's copy is under way
  bool stopping_ = false;
  int runs_ = 0;
  std::thread thread_;
};

}  // namespace qib2
