#include "archive/archive_sink.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QSqlQuery>

#include "beacon/channel_table.h"
#include "beacon/decode.h"
#include "bytes/little_endian.h"

namespace qib2 {
namespace {

std::int32_t ResetCount(const BeaconFrame& frame) {
  return static_cast<std::int32_t>(LittleEndian32(frame.data() + (ChannelAt(3).field.pos - 1)));
}

QByteArray Bytes(const BeaconFrame& frame) {
  return QByteArray::fromRawData(reinterpret_cast<const char*>(frame.data()), static_cast<qsizetype>(frame.size()));
}

}  // namespace

QByteArray BeaconHash(const BeaconFrame& frame) {
  return QCryptographicHash::hash(QByteArrayView(frame.data(), static_cast<qsizetype>(frame.size())),
                                  QCryptographicHash::Sha256);
}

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

bool ArchiveSink::Store() {
  last_store_ = std::chrono::steady_clock::now();
  if (!insert_) {
    insert_ = std::make_unique<QSqlQuery>(archive_.Database());
    if (!insert_->prepare(QStringLiteral(
            "INSERT INTO beacons (hash, fcpu_time, reset_count, capture_id, heard_at, frame) VALUES (?, ?, ?, ?, ?, ?) "
            "ON CONFLICT (hash) DO NOTHING"))) {
      error_ = SqlError(*insert_);
      return false;
    }
  }
  QString error;
  if (!archive_.Begin(error)) {
    error_ = error;
    return false;
  }
  const qint64 heard_at = QDateTime::currentSecsSinceEpoch();
  std::int64_t added = 0;
  for (const BeaconFrame& frame : held_) {
    insert_->bindValue(0, BeaconHash(frame));
    insert_->bindValue(1, DecodeFcpuTime(frame));
    insert_->bindValue(2, ResetCount(frame));
    insert_->bindValue(3, static_cast<qlonglong>(capture_id_));
    insert_->bindValue(4, heard_at);
    insert_->bindValue(5, Bytes(frame));
    if (!insert_->exec()) {
      error_ = SqlError(*insert_);
      archive_.Rollback();
      return false;
    }
    added += insert_->numRowsAffected() > 0 ? 1 : 0;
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
