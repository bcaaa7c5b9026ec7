#include "archive/sqlite_checkpointer.h"

#include <sqlite3.h>

namespace qib2 {
namespace {

// How far the WAL may run ahead of the checkpoints, in multiples of the pages that start one. A
// copy into the file ends with a sync that takes 100-200 ms on a slow disk: the writer waits for
// one only when stations have sent without a pause for a long time (a minute at 500 a second).
constexpr int kWriterCopiesAt = 64;

}  // namespace

std::unique_ptr<SqliteCheckpointer> SqliteCheckpointer::Start(sqlite3* writer, const QString& path, int pages,
                                                              QString& error) {
  sqlite3* own = nullptr;
  // The file exists: the writer has it open. Not a URI: the path is a file's name, whatever it holds.
  if (sqlite3_open_v2(path.toUtf8().constData(), &own, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    error = QStringLiteral("cannot open %1 for checkpoints: %2")
                .arg(path, own != nullptr ? QString::fromUtf8(sqlite3_errmsg(own)) : QStringLiteral("out of memory"));
    sqlite3_close(own);
    return nullptr;
  }
  return std::unique_ptr<SqliteCheckpointer>(new SqliteCheckpointer(writer, own, pages));
}

SqliteCheckpointer::SqliteCheckpointer(sqlite3* writer, sqlite3* own, int pages)
    : writer_(writer), own_(own), pages_(pages) {
  thread_ = std::thread([this] { Run(); });
  // Replaces the writer's own checkpoints after a commit, which are a hook of the same kind.
  sqlite3_wal_hook(writer_, &SqliteCheckpointer::Committed, this);
}

SqliteCheckpointer::~SqliteCheckpointer() {
  sqlite3_wal_autocheckpoint(writer_, pages_);
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
  sqlite3_close(own_);
}

int SqliteCheckpointer::Runs() const {
  const std::lock_guard lock(mutex_);
  return runs_;
}

int SqliteCheckpointer::Committed(void* self, sqlite3* db, const char* name, int pages) {
  auto* checkpointer = static_cast<SqliteCheckpointer*>(self);
  // A writer that commits all the time can keep the thread's copies from ever catching up with
  // the end of the WAL, and the WAL starts over only after a copy that did. Far behind, the writer
  // copies once itself, as it would without this thread.
  if (pages >= kWriterCopiesAt * checkpointer->pages_) {
    sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    return SQLITE_OK;
  }
  if (pages >= checkpointer->pages_) {
    {
      const std::lock_guard lock(checkpointer->mutex_);
      checkpointer->due_ = true;
    }
    checkpointer->wake_.notify_one();
  }
  return SQLITE_OK;
}

void SqliteCheckpointer::Run() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return due_ || stopping_; });
    if (stopping_) return;
    due_ = false;
    lock.unlock();
    // Passive: it copies what no reader still needs and never waits for the writer. After a
    // whole copy, the writer's next commit starts the WAL over from its beginning.
    sqlite3_wal_checkpoint_v2(own_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    lock.lock();
    ++runs_;
  }
}

}  // namespace qib2
