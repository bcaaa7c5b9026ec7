#include "archive/archive_backend.h"

#include "archive/postgres_backend.h"
#include "archive/sqlite_backend.h"

namespace qib2 {

std::unique_ptr<ArchiveBackend> ArchiveBackend::For(const ArchiveLocation& location) {
  return location.IsPostgres() ? NewPostgresBackend() : NewSqliteBackend();
}

QString BeaconInsertSql(std::size_t rows) {
  QString sql = QStringLiteral("INSERT INTO beacons (hash, fcpu_time, reset_count, capture_id, heard_at, frame) VALUES ");
  for (std::size_t r = 0; r < rows; ++r) sql += r == 0 ? QStringLiteral("(?, ?, ?, ?, ?, ?)") : QStringLiteral(", (?, ?, ?, ?, ?, ?)");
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
