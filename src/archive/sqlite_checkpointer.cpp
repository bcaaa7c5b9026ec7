#include "archive/sqlite_checkpointer.h"

#include <sqlite3.h>

namespace qib2 {
namespace {

// Under steady load a copy on the thread never catches up with the end of the WAL between two
// commits, and only a copy that did lets the WAL start over. This many times the pages that start
// a copy behind, the thread starts none and the writer, right after a commit, copies the rest
// itself: little, since the thread's copies did most, and then its next commit starts the WAL over.
constexpr int kWriterCopiesAt = 4;

}  // namespace

std::unique_ptr<SqliteCheckpointer> SqliteCheckpointer::Start(sqlite3* writer, const QString& path, int pages, QString& error) {
  sqlite3* own = nullptr;
  // The file exists: the writer has it open. Not a URI: the path is a file's name, whatever it holds.
  if (sqlite3_open_v2(path.toUtf8().constData(), &own, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    error = QStringLiteral("cannot open %1 for checkpoints: %2")
                .arg(path, own != nullptr ? QString::fromUtf8(sqlite3_errmsg(own)) : QStringLiteral("out of memory"));
    sqlite3_close(own);
    return nullptr;
  }
  // A connection learns that the file is in WAL mode when it first reads it: until then every
  // checkpoint through it is a silent no-op, and the WAL grows without bound.
  sqlite3_stmt* mode = nullptr;
  QString journal;
  if (sqlite3_prepare_v2(own, "PRAGMA journal_mode", -1, &mode, nullptr) == SQLITE_OK && sqlite3_step(mode) == SQLITE_ROW) {
    journal = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(mode, 0)));
  }
  sqlite3_finalize(mode);
  if (journal.compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
    error = QStringLiteral("cannot checkpoint %1: its journal is %2, not a WAL")
                .arg(path, journal.isEmpty() ? QString::fromUtf8(sqlite3_errmsg(own)) : journal);
    sqlite3_close(own);
    return nullptr;
  }
  return std::unique_ptr<SqliteCheckpointer>(new SqliteCheckpointer(writer, own, pages));
}

SqliteCheckpointer::SqliteCheckpointer(sqlite3* writer, sqlite3* own, int pages) : writer_(writer), own_(own), pages_(pages) {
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
  if (pages >= kWriterCopiesAt * checkpointer->pages_) {
    bool copying = false;
    {
      const std::lock_guard lock(checkpointer->mutex_);
      copying = checkpointer->copying_;
    }
    // While the thread still copies, the commit after its end copies here.
    if (!copying) sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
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
    copying_ = true;
    lock.unlock();
    // Passive: it copies what no reader still needs and never waits for the writer. After a
    // whole copy, the writer's next commit starts the WAL over from its beginning.
    sqlite3_wal_checkpoint_v2(own_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    lock.lock();
    copying_ = false;
    ++runs_;
  }
}

}  // namespace qib2
