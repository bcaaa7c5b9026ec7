#include "archive/archive_captures.h"

#include <openssl/evp.h>

#include <QCryptographicHash>
#include <QFile>
#include <QSqlQuery>
#include <QTimeZone>
#include <memory>

namespace qib2 {

QByteArray FileHash(QFile& file, std::int64_t& size) {
  // Every import hashes its whole capture before its first beacon is stored: OpenSSL's SHA-256
  // (the processor's SHA instructions) takes a tenth of the time Qt's does, which was a fifth of
  // the import of a million beacons. Qt's stays for a library without it.
  const qint64 start = file.pos();
  std::unique_ptr<EVP_MD, decltype(&EVP_MD_free)> md(EVP_MD_fetch(nullptr, "SHA256", nullptr), &EVP_MD_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (md && context && EVP_DigestInit_ex2(context.get(), md.get(), nullptr) == 1) {
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    qint64 read = 0;
    while ((read = file.read(chunk.data(), chunk.size())) > 0) {
      if (EVP_DigestUpdate(context.get(), chunk.constData(), static_cast<std::size_t>(read)) != 1) break;
    }
    QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int digest_size = 0;
    if (read == 0 && EVP_DigestFinal_ex(context.get(), reinterpret_cast<unsigned char*>(digest.data()), &digest_size) == 1) {
      size = file.size();
      digest.resize(static_cast<qsizetype>(digest_size));
      return digest;
    }
    if (read < 0) return {};
    if (!file.seek(start)) return {};
  }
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
  query.prepare(
      QStringLiteral("INSERT INTO captures (path, size, content_hash, station, started_at) VALUES (?, ?, ?, ?, ?) RETURNING id"));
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
