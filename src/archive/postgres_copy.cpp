#include "archive/postgres_copy.h"

#include <libpq-fe.h>

#include <QByteArray>
#include <QSqlDriver>
#include <QVariant>
#include <cstring>

#include "archive/archive.h"
#include "archive/archive_backend.h"
#include "archive/beacon_row.h"
#include "beacon/decode.h"

namespace qib2 {
namespace {

// Rows go to the server in pieces of about this many bytes.
constexpr qsizetype kPieceBytes = 1 << 20;

// COPY's text form of bytes: bytea's hex form, its backslash doubled for COPY.
void AppendBytes(QByteArray& line, const std::uint8_t* data, std::size_t size) {
  static constexpr char kHex[] = "0123456789abcdef";
  line += "\\\\x";
  const qsizetype at = line.size();
  line.resize(at + static_cast<qsizetype>(2 * size));
  char* out = line.data() + at;
  for (std::size_t i = 0; i < size; ++i) {
    *out++ = kHex[data[i] >> 4];
    *out++ = kHex[data[i] & 0x0f];
  }
}

// The whole batch on libpq's own connection under the Qt one, which holds no result meanwhile: a
// transaction of its own, so that it may run on the sink's writer thread.
class PostgresCopyInsert final : public BeaconInsert {
 public:
  explicit PostgresCopyInsert(PGconn* connection) : connection_(connection) {}

  bool Prepare() {
    // Rows staged by a batch that failed go with its rollback, those of one stored with its commit.
    return Exec(
        "CREATE TEMPORARY TABLE IF NOT EXISTS qib2_staged (seq integer, hash bytea, fcpu_time bigint, "
        "reset_count bigint, frame bytea, beacon_number bigint, received_ms bigint) ON COMMIT DELETE ROWS");
  }

  std::int64_t Insert(std::span<const BeaconFrame> frames, std::span<const ReceptionMark> marks, std::int64_t capture_id,
                      std::int64_t heard_at) override {
    if (!Copy(frames, marks)) return -1;
    const QByteArray ids = QByteArray::number(static_cast<qlonglong>(capture_id));
    // Beacons are numbered in the order first heard, as the staged rows are.
    const std::int64_t added = Command(
        "INSERT INTO beacons (hash, fcpu_time, reset_count, capture_id, heard_at, frame) "
        "SELECT hash, fcpu_time, reset_count, " +
        ids + ", " + QByteArray::number(static_cast<qlonglong>(heard_at)) +
        ", frame FROM qib2_staged ORDER BY seq ON CONFLICT (hash) DO NOTHING");
    if (added < 0) return -1;
    const std::int64_t heard = Command(
        "INSERT INTO receptions (beacon_id, capture_id, beacon_number, received_ms) "
        "SELECT b.id, " +
        ids +
        ", s.beacon_number, s.received_ms FROM qib2_staged s JOIN beacons b ON b.hash = s.hash "
        "ORDER BY s.seq ON CONFLICT (capture_id, beacon_number) DO NOTHING");
    if (heard < 0 || Command("TRUNCATE qib2_staged") < 0) return -1;
    return added;
  }
  QString Error() const override { return error_; }

  std::int64_t StoreBatch(Archive&, std::span<const BeaconFrame> frames, std::span<const ReceptionMark> marks,
                          std::int64_t capture_id, std::int64_t heard_at, QString& error) override {
    std::int64_t added = -1;
    if (Exec("BEGIN")) {
      added = Insert(frames, marks, capture_id, heard_at);
      if (added > 0 &&
          Command("UPDATE captures SET new_beacons = new_beacons + " + QByteArray::number(static_cast<qlonglong>(added)) +
                  " WHERE id = " + QByteArray::number(static_cast<qlonglong>(capture_id))) < 0) {
        added = -1;
      }
      if (added >= 0 && !Exec("COMMIT")) added = -1;
      if (added < 0) PQclear(PQexec(connection_, "ROLLBACK"));
    }
    if (added < 0) error = error_;
    return added;
  }
  bool OnAnyThread() const override { return true; }

 private:
  bool Copy(std::span<const BeaconFrame> frames, std::span<const ReceptionMark> marks) {
    PGresult* started = PQexec(connection_, "COPY qib2_staged FROM STDIN");
    const bool copying = PQresultStatus(started) == PGRES_COPY_IN;
    if (!copying) Fail(started);
    PQclear(started);
    if (!copying) return false;
    QByteArray piece;
    piece.reserve(kPieceBytes + 2048);
    bool sent = true;
    for (std::size_t i = 0; i < frames.size() && sent; ++i) {
      const BeaconFrame& frame = frames[i];
      const BeaconHashBytes key = hasher_.Hash(frame);
      piece += QByteArray::number(static_cast<qlonglong>(i));
      piece += '\t';
      AppendBytes(piece, key.data(), key.size());
      piece += '\t' + QByteArray::number(DecodeFcpuTime(frame)) + '\t' + QByteArray::number(BeaconResetCount(frame)) + '\t';
      AppendBytes(piece, frame.data(), frame.size());
      piece += '\t' + QByteArray::number(static_cast<qlonglong>(marks[i].number)) + '\t';
      piece += marks[i].received_ms ? QByteArray::number(static_cast<qlonglong>(*marks[i].received_ms)) : QByteArray("\\N");
      piece += '\n';
      if (piece.size() >= kPieceBytes || i + 1 == frames.size()) {
        sent = PQputCopyData(connection_, piece.constData(), static_cast<int>(piece.size())) == 1;
        piece.clear();
      }
    }
    if (PQputCopyEnd(connection_, sent ? nullptr : "the batch could not be sent") != 1) sent = false;
    bool stored = true;
    while (PGresult* result = PQgetResult(connection_)) {
      if (PQresultStatus(result) != PGRES_COMMAND_OK) {
        Fail(result);
        stored = false;
      }
      PQclear(result);
    }
    if (!sent && stored) error_ = QString::fromUtf8(PQerrorMessage(connection_)).trimmed();
    return sent && stored;
  }

  // The rows a command changed, or -1.
  std::int64_t Command(const QByteArray& sql) {
    PGresult* result = PQexec(connection_, sql.constData());
    std::int64_t rows = -1;
    if (PQresultStatus(result) == PGRES_COMMAND_OK) {
      rows = QByteArray(PQcmdTuples(result)).toLongLong();
    } else {
      Fail(result);
    }
    PQclear(result);
    return rows;
  }
  bool Exec(const char* sql) { return Command(QByteArray(sql)) >= 0; }

  void Fail(PGresult* result) {
    const char* message = result ? PQresultErrorMessage(result) : nullptr;
    error_ = QString::fromUtf8(message && *message ? message : PQerrorMessage(connection_)).simplified();
  }

  PGconn* connection_;
  BeaconHasher hasher_;
  QString error_;
};

}  // namespace

std::unique_ptr<BeaconInsert> NewPostgresCopyInsert(Archive& archive, QString& error) {
  // Qt's driver names the handle's type by the struct behind libpq's typedef.
  const QVariant handle = archive.Database().driver()->handle();
  const char* const type = handle.isValid() ? handle.typeName() : nullptr;
  if (!type || (std::strcmp(type, "PGconn*") != 0 && std::strcmp(type, "pg_conn*") != 0) ||
      !*static_cast<PGconn* const*>(handle.constData())) {
    error = QStringLiteral("no PostgreSQL connection behind the archive's (%1)").arg(QString::fromLatin1(type ? type : "none"));
    return nullptr;
  }
  auto insert = std::make_unique<PostgresCopyInsert>(*static_cast<PGconn* const*>(handle.constData()));
  if (insert->Prepare()) return insert;
  error = insert->Error();
  return nullptr;
}

}  // namespace qib2
