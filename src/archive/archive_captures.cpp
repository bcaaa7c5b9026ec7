#include "archive/archive_captures.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSqlQuery>
#include <QTimeZone>

namespace qib2 {

QByteArray FileHash(QFile& file, std::int64_t& size) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!hash.addData(&file)) return {};
  size = file.size();
  return hash.result();
}

CaptureStart StartCapture(Archive& archive, const CaptureEntry& entry) {
  CaptureStart start;
  if (!archive.Begin(start.error)) return start;
  QSqlQuery query(archive.Database());
  if (!entry.content_hash.isEmpty()) {
    query.prepare(QStringLiteral(
        "SELECT id, complete, started_at FROM captures WHERE content_hash = ? ORDER BY complete DESC, id LIMIT 1"));
    query.addBindValue(entry.content_hash);
    if (!query.exec()) {
      start.error = SqlError(query);
      archive.Rollback();
      return start;
    }
    if (query.next()) {
      start.id = query.value(0).toLongLong();
      start.already_imported = query.value(1).toInt() != 0;
      start.imported_at = QDateTime::fromSecsSinceEpoch(query.value(2).toLongLong(), QTimeZone::utc());
      query.finish();
      if (start.already_imported) {
        archive.Rollback();
        return start;
      }
      // An import cut short before the archive kept receptions left each beacon it brought one
      // without a number, which the import carried on now would not recognise: it reads the whole
      // capture again and stores every reception of it with its number.
      query.prepare(QStringLiteral("DELETE FROM receptions WHERE capture_id = ? AND beacon_number IS NULL"));
      query.addBindValue(static_cast<qlonglong>(start.id));
      if (!query.exec()) {
        start.error = SqlError(query);
        archive.Rollback();
        return start;
      }
      archive.Commit(start.error);
      return start;
    }
  }
  query.prepare(QStringLiteral(
      "INSERT INTO captures (path, size, content_hash, station, started_at) VALUES (?, ?, ?, ?, ?) RETURNING id"));
  query.addBindValue(entry.path);
  query.addBindValue(static_cast<qlonglong>(entry.size));
  // A live reception has no content hash: NULL, never equal to another.
  query.addBindValue(entry.content_hash.isEmpty() ? QVariant(QMetaType(QMetaType::QByteArray)) : QVariant(entry.content_hash));
  query.addBindValue(entry.station.isNull() ? QStringLiteral("") : entry.station);  // no station: an empty name, never NULL
  query.addBindValue(QDateTime::currentSecsSinceEpoch());
  if (!query.exec() || !query.next()) {
    start.error = SqlError(query);
    archive.Rollback();
    return start;
  }
  start.id = query.value(0).toLongLong();
  query.finish();
  archive.Commit(start.error);
  return start;
}

bool FinishCapture(Archive& archive, std::int64_t id, std::int64_t beacons, QString& error) {
  if (!archive.Begin(error)) return false;
  QSqlQuery query(archive.Database());
  query.prepare(QStringLiteral("UPDATE captures SET beacons = ?, complete = 1 WHERE id = ?"));
  query.addBindValue(static_cast<qlonglong>(beacons));
  query.addBindValue(static_cast<qlonglong>(id));
  if (!query.exec()) {
    error = SqlError(query);
    archive.Rollback();
    return false;
  }
  return archive.Commit(error);
}

}  // namespace qib2
