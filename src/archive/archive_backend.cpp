#include "archive/archive_backend.h"

#include <QSqlQuery>

#include "archive/postgres_backend.h"
#include "archive/sqlite_backend.h"

namespace qib2 {

std::unique_ptr<ArchiveBackend> ArchiveBackend::For(const ArchiveLocation& location) {
  return location.IsPostgres() ? NewPostgresBackend() : NewSqliteBackend();
}

std::int64_t BeaconInsert::StoreBatch(Archive& archive, std::span<const BeaconFrame> frames, std::span<const ReceptionMark> marks,
                                      std::int64_t capture_id, std::int64_t heard_at, QString& error) {
  if (!archive.Begin(error)) return -1;
  const std::int64_t added = Insert(frames, marks, capture_id, heard_at);
  if (added < 0) {
    error = Error();
    archive.Rollback();
    return -1;
  }
  if (added > 0) {
    QSqlQuery count(archive.Database());
    count.prepare(QStringLiteral("UPDATE captures SET new_beacons = new_beacons + ? WHERE id = ?"));
    count.addBindValue(static_cast<qlonglong>(added));
    count.addBindValue(static_cast<qlonglong>(capture_id));
    if (!count.exec()) {
      error = SqlError(count);
      archive.Rollback();
      return -1;
    }
  }
  return archive.Commit(error) ? added : -1;
}

QString BeaconInsertSql(std::size_t rows) {
  QString sql = QStringLiteral("INSERT INTO beacons (hash, fcpu_time, reset_count, capture_id, heard_at, frame) VALUES ");
  for (std::size_t r = 0; r < rows; ++r)
    sql += r == 0 ? QStringLiteral("(?, ?, ?, ?, ?, ?)") : QStringLiteral(", (?, ?, ?, ?, ?, ?)");
  return sql + QStringLiteral(" ON CONFLICT (hash) DO NOTHING");
}

QString ReceptionInsertSql(std::size_t rows) {
  QString sql = QStringLiteral("INSERT INTO receptions (beacon_id, capture_id, beacon_number, received_ms) VALUES ");
  for (std::size_t r = 0; r < rows; ++r) {
    sql += r == 0 ? QStringLiteral("((SELECT id FROM beacons WHERE hash = ?), ?, ?, ?)")
                  : QStringLiteral(", ((SELECT id FROM beacons WHERE hash = ?), ?, ?, ?)");
  }
  return sql + QStringLiteral(" ON CONFLICT (capture_id, beacon_number) DO NOTHING");
}

}  // namespace qib2
