#include "archive/postgres_backend.h"

#include <QByteArray>
#include <QSqlQuery>
#include <algorithm>
#include <array>
#include <utility>

#include "archive/archive_backend.h"
#include "archive/archive_connection.h"
#include "archive/beacon_row.h"
#include "beacon/decode.h"

namespace qib2 {
namespace {

QByteArray RawBytes(const void* data, std::size_t size) {
  return QByteArray::fromRawData(static_cast<const char*>(data), static_cast<qsizetype>(size));
}

// Through Qt SQL, each value goes through a QVariant and the driver's own copies: fine for
// PostgreSQL, whose round trips cost far more.
class QtInsert final : public BeaconInsert {
 public:
  // Each statement is a round trip to the server: a hundred rows share one.
  static constexpr std::size_t kRows = 100;

  explicit QtInsert(QSqlDatabase& db) : one_(db), many_(db), one_heard_(db), many_heard_(db) {}
  bool Prepare() {
    const std::pair<QSqlQuery*, QString> statements[] = {{&one_, BeaconInsertSql(1)},
                                                         {&many_, BeaconInsertSql(kRows)},
                                                         {&one_heard_, ReceptionInsertSql(1)},
                                                         {&many_heard_, ReceptionInsertSql(kRows)}};
    for (const auto& [query, sql] : statements) {
      if (!query->prepare(sql)) {
        error_ = SqlError(*query);
        return false;
      }
    }
    return true;
  }
  std::int64_t Insert(std::span<const BeaconFrame> frames, std::span<const ReceptionMark> marks, std::int64_t capture_id,
                      std::int64_t heard_at) override {
    std::int64_t added = 0;
    for (std::size_t first = 0; first < frames.size();) {
      const std::size_t rows = frames.size() - first >= kRows ? kRows : 1;
      QSqlQuery& query = rows == kRows ? many_ : one_;
      QSqlQuery& heard = rows == kRows ? many_heard_ : one_heard_;
      for (std::size_t r = 0; r < rows; ++r) {
        const BeaconFrame& frame = frames[first + r];
        const ReceptionMark& mark = marks[first + r];
        keys_[r] = hasher_.Hash(frame);
        const QByteArray key = RawBytes(keys_[r].data(), keys_[r].size());
        const int at = static_cast<int>(6 * r);
        query.bindValue(at, key);
        query.bindValue(at + 1, DecodeFcpuTime(frame));
        query.bindValue(at + 2, BeaconResetCount(frame));
        query.bindValue(at + 3, static_cast<qlonglong>(capture_id));
        query.bindValue(at + 4, static_cast<qlonglong>(heard_at));
        query.bindValue(at + 5, RawBytes(frame.data(), frame.size()));
        const int mark_at = static_cast<int>(4 * r);
        heard.bindValue(mark_at, key);
        heard.bindValue(mark_at + 1, static_cast<qlonglong>(capture_id));
        heard.bindValue(mark_at + 2, static_cast<qlonglong>(mark.number));
        heard.bindValue(mark_at + 3, mark.received_ms ? QVariant(static_cast<qlonglong>(*mark.received_ms))
                                                      : QVariant(QMetaType(QMetaType::LongLong)));
      }
      if (!query.exec()) {
        error_ = SqlError(query);
        return -1;
      }
      // The rows a conflict skipped are not counted.
      added += std::max(0, query.numRowsAffected());
      if (!heard.exec()) {
        error_ = SqlError(heard);
        return -1;
      }
      first += rows;
    }
    return added;
  }
  QString Error() const override { return error_; }

 private:
  BeaconHasher hasher_;
  QSqlQuery one_;
  QSqlQuery many_;
  QSqlQuery one_heard_;
  QSqlQuery many_heard_;
  std::array<BeaconHashBytes, kRows> keys_{};
  QString error_;
};

class PostgresBackend final : public ArchiveBackend {
 public:
  Archive::Opened Open(const ArchiveLocation& location, Archive::Access access) const override {
    const QString name = location.Display();
    ArchiveConnection connection(location);
    if (const QString error = connection.Open(); !error.isEmpty()) return {nullptr, QStringLiteral("%1: cannot open: %2").arg(name, error)};
    QSqlDatabase& db = connection.Db();
    SchemaState state = ReadSchemaState(db, true);
    if (QString refused = CheckSchemaState(state, name); !refused.isEmpty()) return {nullptr, refused};
    if (access == Archive::Access::kRead) {
      if (state.kind == SchemaState::Kind::kEmpty) return {nullptr, QStringLiteral("%1: not a QIB-2 archive: an empty database").arg(name)};
      return {connection.HandTo(location), {}};
    }
    if (state.kind == SchemaState::Kind::kEmpty) {
      if (const QString error = CreateSchema(db, BeginStatement(), true); !error.isEmpty()) {
        return {nullptr, QStringLiteral("%1: cannot create the archive: %2").arg(name, error)};
      }
      // Another writer may have created it first, with a schema of its own.
      state = ReadSchemaState(db, true);
      if (QString refused = CheckSchemaState(state, name); !refused.isEmpty()) return {nullptr, refused};
    }
    if (state.version < kArchiveSchemaVersion) {
      if (const QString error = UpgradeSchema(db, BeginStatement(), true); !error.isEmpty()) {
        return {nullptr, QStringLiteral("%1: cannot bring the archive up to date (nothing changed): %2").arg(name, error)};
      }
    }
    return {connection.HandTo(location), {}};
  }

  QString BeginStatement() const override { return QStringLiteral("BEGIN"); }

  QString OwnFile(const ArchiveLocation&) const override { return {}; }

  std::unique_ptr<BeaconInsert> NewInsert(Archive& archive, QString& error) const override {
    auto insert = std::make_unique<QtInsert>(archive.Database());
    if (insert->Prepare()) return insert;
    error = insert->Error();
    return nullptr;
  }

  ArchiveRead ReadAll(Archive& archive, BeaconStore& store, const std::function<bool(std::int64_t)>& keep_going) const override {
    // The server sorts by its time index and streams the rows.
    return ReadArchive(archive, {}, store, keep_going);
  }
};

}  // namespace

std::unique_ptr<ArchiveBackend> NewPostgresBackend() { return std::make_unique<PostgresBackend>(); }

}  // namespace qib2
