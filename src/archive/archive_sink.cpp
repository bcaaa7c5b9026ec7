#include "archive/archive_sink.h"

#include <QDateTime>
#include <QSqlQuery>

#include "archive/archive_backend.h"

namespace qib2 {

ArchiveSink::ArchiveSink(Archive& archive, std::int64_t capture_id, std::size_t batch)
    : archive_(archive), capture_id_(capture_id), batch_(batch < 1 ? 1 : batch) {
  held_.reserve(batch_);
  marks_.reserve(batch_);
}

ArchiveSink::~ArchiveSink() = default;

void ArchiveSink::Add(std::int64_t number, const BeaconFrame& frame) { AddReceived(number, frame, std::nullopt); }

void ArchiveSink::AddReceived(std::int64_t number, const BeaconFrame& frame, std::optional<ReceptionTime> received) {
  if (!error_.isEmpty()) return;
  held_.push_back(frame);
  marks_.push_back({number, received ? std::optional<std::int64_t>(received->time_since_epoch().count()) : std::nullopt});
  const bool due = interval_.count() > 0 && std::chrono::steady_clock::now() - last_store_ >= interval_;
  if (held_.size() >= batch_ || due) Store();
}

bool ArchiveSink::Flush() {
  if (error_.isEmpty() && !held_.empty()) Store();
  return error_.isEmpty();
}

bool ArchiveSink::Prepare() {
  if (!insert_) insert_ = archive_.Backend().NewInsert(archive_, error_);
  return insert_ != nullptr;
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
  const std::int64_t added = insert_->Insert(held_, marks_, capture_id_, QDateTime::currentSecsSinceEpoch());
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
  marks_.clear();
  return true;
}

}  // namespace qib2
