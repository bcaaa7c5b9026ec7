#include "archive/archive_sink.h"

#include <openssl/evp.h>
#include <sqlite3.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QSqlQuery>
#include <algorithm>
#include <cstring>
#include <span>
#include <utility>

#include "beacon/channel_table.h"
#include "beacon/decode.h"
#include "bytes/little_endian.h"

namespace qib2 {
namespace {

std::int32_t ResetCount(const BeaconFrame& frame) {
  return static_cast<std::int32_t>(LittleEndian32(frame.data() + (ChannelAt(3).field.pos - 1)));
}

QByteArray RawBytes(const void* data, std::size_t size) {
  return QByteArray::fromRawData(static_cast<const char*>(data), static_cast<qsizetype>(size));
}

}  // namespace

// OpenSSL's SHA-256 uses the processor's SHA instructions where there are some: several times
// faster than Qt's, which was a third of an import's time. Qt's stays for a library without it.
struct BeaconHasher::Digest {
  EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  QCryptographicHash fallback{QCryptographicHash::Sha256};

  ~Digest() {
    EVP_MD_CTX_free(context);
    EVP_MD_free(md);
  }
  Digest() = default;
  Digest(const Digest&) = delete;
  Digest& operator=(const Digest&) = delete;

  void Sha256(const BeaconFrame& frame, std::uint8_t* out) {
    unsigned int size = 0;
    if (md && context && EVP_DigestInit_ex2(context, md, nullptr) == 1 &&
        EVP_DigestUpdate(context, frame.data(), frame.size()) == 1 && EVP_DigestFinal_ex(context, out, &size) == 1 && size == 32) {
      return;
    }
    fallback.reset();
    fallback.addData(QByteArrayView(frame.data(), static_cast<qsizetype>(frame.size())));
    std::memcpy(out, fallback.resultView().data(), 32);
  }
};

BeaconHasher::BeaconHasher() : digest_(std::make_unique<Digest>()) {}
BeaconHasher::~BeaconHasher() = default;

BeaconHashBytes BeaconHasher::Hash(const BeaconFrame& frame) {
  BeaconHashBytes key{};
  const auto time = static_cast<std::uint32_t>(DecodeFcpuTime(frame));
  for (std::size_t b = 0; b < 4; ++b) key[b] = static_cast<std::uint8_t>(time >> (8 * (3 - b)));
  digest_->Sha256(frame, key.data() + 4);
  return key;
}

class BeaconInsert {
 public:
  virtual ~BeaconInsert() = default;
  // Inserts the beacons within the caller's transaction: how many were new, or -1 (Error()).
  virtual std::int64_t Insert(std::span<const BeaconFrame> frames, std::int64_t capture_id, std::int64_t heard_at) = 0;
  virtual QString Error() const = 0;
};

namespace {

QString InsertSql(std::size_t rows) {
  QString sql = QStringLiteral("INSERT INTO beacons (hash, fcpu_time, reset_count, capture_id, heard_at, frame) VALUES ");
  for (std::size_t r = 0; r < rows; ++r) sql += r == 0 ? QStringLiteral("(?, ?, ?, ?, ?, ?)") : QStringLiteral(", (?, ?, ?, ?, ?, ?)");
  return sql + QStringLiteral(" ON CONFLICT (hash) DO NOTHING");
}

// Through Qt SQL, each value goes through a QVariant and the driver's own copies: fine for
// PostgreSQL, whose round trips cost far more.
class QtInsert final : public BeaconInsert {
 public:
  // Each statement is a round trip to the server: a hundred rows share one.
  static constexpr std::size_t kRows = 100;

  explicit QtInsert(QSqlDatabase& db) : one_(db), many_(db) {}
  bool Prepare() {
    for (auto [query, rows] : {std::pair{&one_, std::size_t{1}}, std::pair{&many_, kRows}}) {
      if (!query->prepare(InsertSql(rows))) {
        error_ = SqlError(*query);
        return false;
      }
    }
    return true;
  }
  std::int64_t Insert(std::span<const BeaconFrame> frames, std::int64_t capture_id, std::int64_t heard_at) override {
    std::int64_t added = 0;
    for (std::size_t first = 0; first < frames.size();) {
      const std::size_t rows = frames.size() - first >= kRows ? kRows : 1;
      QSqlQuery& query = rows == kRows ? many_ : one_;
      for (std::size_t r = 0; r < rows; ++r) {
        const BeaconFrame& frame = frames[first + r];
        keys_[r] = hasher_.Hash(frame);
        const int at = static_cast<int>(6 * r);
        query.bindValue(at, RawBytes(keys_[r].data(), keys_[r].size()));
        query.bindValue(at + 1, DecodeFcpuTime(frame));
        query.bindValue(at + 2, ResetCount(frame));
        query.bindValue(at + 3, static_cast<qlonglong>(capture_id));
        query.bindValue(at + 4, static_cast<qlonglong>(heard_at));
        query.bindValue(at + 5, RawBytes(frame.data(), frame.size()));
      }
      if (!query.exec()) {
        error_ = SqlError(query);
        return -1;
      }
      // The rows a conflict skipped are not counted.
      added += std::max(0, query.numRowsAffected());
      first += rows;
    }
    return added;
  }
  QString Error() const override { return error_; }

 private:
  BeaconHasher hasher_;
  QSqlQuery one_;
  QSqlQuery many_;
  std::array<BeaconHashBytes, kRows> keys_{};
  QString error_;
};

// SQLite straight on the Qt connection's own handle, many rows a statement: the bytes are bound
// where they lie, nothing is allocated per beacon, and SQLite opens its cursors once for the
// rows of a statement instead of once a row. The statements are finalized before the
// connection closes, since the sink goes before its archive.
class SqliteInsert final : public BeaconInsert {
 public:
  static constexpr std::size_t kRows = 32;

  explicit SqliteInsert(sqlite3* db) : db_(db) {}
  ~SqliteInsert() override {
    sqlite3_finalize(one_);
    sqlite3_finalize(many_);
  }
  SqliteInsert(const SqliteInsert&) = delete;
  SqliteInsert& operator=(const SqliteInsert&) = delete;

  bool Prepare() { return Prepare(1, one_) && Prepare(kRows, many_); }

  std::int64_t Insert(std::span<const BeaconFrame> frames, std::int64_t capture_id, std::int64_t heard_at) override {
    std::int64_t added = 0;
    for (std::size_t first = 0; first < frames.size();) {
      const std::size_t rows = frames.size() - first >= kRows ? kRows : 1;
      sqlite3_stmt* const statement = rows == kRows ? many_ : one_;
      for (std::size_t r = 0; r < rows; ++r) {
        const BeaconFrame& frame = frames[first + r];
        keys_[r] = hasher_.Hash(frame);
        const int at = static_cast<int>(6 * r);
        sqlite3_bind_blob(statement, at + 1, keys_[r].data(), static_cast<int>(kBeaconHashBytes), SQLITE_STATIC);
        sqlite3_bind_int64(statement, at + 2, DecodeFcpuTime(frame));
        sqlite3_bind_int64(statement, at + 3, ResetCount(frame));
        sqlite3_bind_int64(statement, at + 4, capture_id);
        sqlite3_bind_int64(statement, at + 5, heard_at);
        sqlite3_bind_blob(statement, at + 6, frame.data(), static_cast<int>(frame.size()), SQLITE_STATIC);
      }
      const int step = sqlite3_step(statement);
      // The rows a conflict skipped are not counted.
      const int changes = sqlite3_changes(db_);
      if (step != SQLITE_DONE) error_ = QString::fromUtf8(sqlite3_errmsg(db_));
      sqlite3_reset(statement);
      if (step != SQLITE_DONE) return -1;
      added += changes;
      first += rows;
    }
    return added;
  }
  QString Error() const override { return error_; }

 private:
  bool Prepare(std::size_t rows, sqlite3_stmt*& statement) {
    const QByteArray sql = InsertSql(rows).toUtf8();
    if (sqlite3_prepare_v3(db_, sql.constData(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &statement, nullptr) == SQLITE_OK) {
      return true;
    }
    error_ = QString::fromUtf8(sqlite3_errmsg(db_));
    return false;
  }

  sqlite3* db_;
  sqlite3_stmt* one_ = nullptr;
  sqlite3_stmt* many_ = nullptr;
  BeaconHasher hasher_;
  std::array<BeaconHashBytes, kRows> keys_{};
  QString error_;
};

}  // namespace

ArchiveSink::ArchiveSink(Archive& archive, std::int64_t capture_id, std::size_t batch)
    : archive_(archive), capture_id_(capture_id), batch_(batch < 1 ? 1 : batch) {
  held_.reserve(batch_);
}

ArchiveSink::~ArchiveSink() = default;

void ArchiveSink::Add(std::int64_t, const BeaconFrame& frame) {
  if (!error_.isEmpty()) return;
  held_.push_back(frame);
  const bool due = interval_.count() > 0 && std::chrono::steady_clock::now() - last_store_ >= interval_;
  if (held_.size() >= batch_ || due) Store();
}

bool ArchiveSink::Flush() {
  if (error_.isEmpty() && !held_.empty()) Store();
  return error_.isEmpty();
}

bool ArchiveSink::Prepare() {
  if (insert_) return true;
  if (sqlite3* const sqlite = archive_.SqliteHandle()) {
    auto insert = std::make_unique<SqliteInsert>(sqlite);
    if (!insert->Prepare()) {
      error_ = insert->Error();
      return false;
    }
    insert_ = std::move(insert);
  } else {
    auto insert = std::make_unique<QtInsert>(archive_.Database());
    if (!insert->Prepare()) {
      error_ = insert->Error();
      return false;
    }
    insert_ = std::move(insert);
  }
  return true;
}

bool ArchiveSink::CountNewBeacons(std::int64_t added, QString& error) {
  QSqlQuery query(archive_.Database());
  query.prepare(QStringLiteral("UPDATE captures SET new_beacons = new_beacons + ? WHERE id = ?"));
  query.addBindValue(static_cast<qlonglong>(added));
  query.addBindValue(static_cast<qlonglong>(capture_id_));
  if (query.exec()) return true;
  error = SqlError(query);
  return false;
}

bool ArchiveSink::Store() {
  last_store_ = std::chrono::steady_clock::now();
  if (!Prepare()) return false;
  QString error;
  if (!archive_.Begin(error)) {
    error_ = error;
    return false;
  }
  const std::int64_t added = insert_->Insert(held_, capture_id_, QDateTime::currentSecsSinceEpoch());
  if (added < 0) {
    error_ = insert_->Error();
    archive_.Rollback();
    return false;
  }
  // The capture's count of new beacons grows with the very transaction that adds them, so that it
  // stays true when the import is killed after any batch and carried on by another.
  if (added > 0 && !CountNewBeacons(added, error)) {
    error_ = error;
    archive_.Rollback();
    return false;
  }
  if (!archive_.Commit(error)) {
    error_ = error;
    return false;
  }
  new_beacons_ += added;
  repeats_ += static_cast<std::int64_t>(held_.size()) - added;
  held_.clear();
  return true;
}

}  // namespace qib2
