// Checkpoints on a thread of their own: a writer that commits page after page keeps a WAL of a
// bounded size, and gets its own checkpoints back after.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <optional>

#include "archive/sqlite_checkpointer.h"

namespace qib2 {
namespace {

// The salts of a WAL's header (bytes 16 to 23), or nothing while it has no header.
std::optional<QByteArray> WalSalt(const QString& wal_path) {
  QFile wal(wal_path);
  if (!wal.open(QIODevice::ReadOnly) || !wal.seek(16)) return std::nullopt;
  const QByteArray salt = wal.read(8);
  if (salt.size() != 8) return std::nullopt;
  return salt;
}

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

// Steady load, no pause between commits: the copies reach the file and the WAL starts over,
// long before a writer that checkpoints itself (at 64 times the pages) would copy.
TEST(SqliteCheckpointerTest, CopiesBackAndStartsTheWalOverWhileTheWriterOnlyCommits) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("archive.sqlite"));
  Writer writer(path);
  constexpr int kPages = 64;     // 256 KB: the writer copies the rest itself at 1 MB
  constexpr int kCommits = 600;  // about three 4 KB pages each: some 7 MB of WAL
  int commits = 0;
  {
    QString error;
    const auto checkpointer = SqliteCheckpointer::Start(writer.Handle(), path, kPages, error);
    ASSERT_NE(checkpointer, nullptr) << error.toStdString();
    // A WAL that starts over gets a new salt in its header; one that only grows keeps its first.
    std::optional<QByteArray> salt;
    int restarts = 0;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // A loaded machine may run the thread late: the commits go on until it has copied a few times
    // and the WAL has started over, which is the state this test is about, not a count of commits.
    while ((commits < kCommits || checkpointer->Runs() < 3 || restarts < 2) && std::chrono::steady_clock::now() < give_up) {
      writer.Exec("INSERT INTO t (payload) VALUES (randomblob(8000))");
      ++commits;
      const std::optional<QByteArray> now = WalSalt(path + QStringLiteral("-wal"));
      if (now && salt && *now != *salt) ++restarts;
      if (now) salt = now;
    }
    EXPECT_GE(checkpointer->Runs(), 3);
    EXPECT_GT(QFileInfo(path).size(), 2 * 1024 * 1024) << "the copies did not reach the file";
    EXPECT_GE(restarts, 2) << "the WAL never started over";
  }
  // The writer checkpoints on its own again, at the same size, and every row is in the file.
  EXPECT_EQ(writer.Number("PRAGMA wal_autocheckpoint"), kPages);
  EXPECT_EQ(writer.Number("SELECT count(*) FROM t"), commits);
}

// A file whose journal is no WAL: checkpoints there would do nothing, and the writer keeps its own.
TEST(SqliteCheckpointerTest, RefusesAFileThatIsNoWal) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("archive.sqlite"));
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t (id INTEGER PRIMARY KEY)", nullptr, nullptr, nullptr), SQLITE_OK);
  QString error;
  EXPECT_EQ(SqliteCheckpointer::Start(db, path, 16, error), nullptr);
  EXPECT_TRUE(error.contains(QLatin1String("not a WAL"))) << error.toStdString();
  sqlite3_close(db);
}

TEST(SqliteCheckpointerTest, SaysWhyWhenTheFileCannotBeOpenedAgain) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("archive.sqlite"));
  Writer writer(path);
  QString error;
  EXPECT_EQ(SqliteCheckpointer::Start(writer.Handle(), dir.filePath(QStringLiteral("gone/archive.sqlite")), 16, error), nullptr);
  EXPECT_TRUE(error.contains(QLatin1String("gone/archive.sqlite"))) << error.toStdString();
}

}  // namespace
}  // namespace qib2
