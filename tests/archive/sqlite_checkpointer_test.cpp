// Checkpoints on a thread of their own: a writer that commits page after page keeps a WAL of a
// bounded size, and gets its own checkpoints back after.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>

#include "archive/sqlite_checkpointer.h"

namespace qib2 {
namespace {

class Writer {
 public:
  explicit Writer(const QString& path) {
    EXPECT_EQ(sqlite3_open(path.toUtf8().constData(), &db_), SQLITE_OK);
    Exec("PRAGMA page_size=4096");
    Exec("PRAGMA journal_mode=WAL");
    Exec("PRAGMA synchronous=NORMAL");
    Exec("CREATE TABLE t (id INTEGER PRIMARY KEY, payload BLOB)");
  }
  ~Writer() { sqlite3_close(db_); }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  void Exec(const char* sql) { EXPECT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; }
  int Number(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr);
    const int value = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : -1;
    sqlite3_finalize(statement);
    return value;
  }
  sqlite3* Handle() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

TEST(SqliteCheckpointerTest, KeepsTheWalBoundedWhileTheWriterOnlyCommits) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("archive.sqlite"));
  Writer writer(path);
  constexpr int kPages = 4;       // the writer's own copy comes at 256 pages: 1 MB
  constexpr int kCommits = 400;  // about three 4 KB pages each: some 5 MB of WAL without checkpoints
  {
    QString error;
    const auto checkpointer = SqliteCheckpointer::Start(writer.Handle(), path, kPages, error);
    ASSERT_NE(checkpointer, nullptr) << error.toStdString();
    qint64 largest_wal = 0;
    for (int i = 0; i < kCommits; ++i) {
      writer.Exec("INSERT INTO t (payload) VALUES (randomblob(8000))");
      largest_wal = std::max(largest_wal, QFileInfo(path + QStringLiteral("-wal")).size());
    }
    EXPECT_GT(checkpointer->Runs(), 0);
    EXPECT_LT(largest_wal, 1024 * 1024 + 64 * 1024) << "the WAL grew past the writer's own copy";
  }
  // The writer checkpoints on its own again, at the same size, and every row is in the file.
  EXPECT_EQ(writer.Number("PRAGMA wal_autocheckpoint"), kPages);
  EXPECT_EQ(writer.Number("SELECT count(*) FROM t"), kCommits);
}

TEST(SqliteCheckpointerTest, SaysWhyWhenTheFileCannotBeOpenedAgain) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("archive.sqlite"));
  Writer writer(path);
  QString error;
  EXPECT_EQ(SqliteCheckpointer::Start(writer.Handle(), dir.filePath(QStringLiteral("gone/archive.sqlite")), 16, error),
            nullptr);
  EXPECT_TRUE(error.contains(QLatin1String("gone/archive.sqlite"))) << error.toStdString();
}

}  // namespace
}  // namespace qib2
