#pragma once
// Queues every beacon a load or a live reception hands over that has a reception time; the
// others are only counted: a server takes a frame with the moment it was received, and the
// moment the program happens to read a capture is not that.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "beacon/beacon_sink.h"
#include "share/share_queue.h"
#include "share/share_settings.h"

namespace qib2 {

// The AX.25 frame of a beacon: its positions after the KISS command byte. The satellite's frames
// end at the beacon's last position, so these are the whole frame as received.
QByteArray BeaconAx25Frame(const BeaconFrame& frame);

class ShareSink final : public BeaconSink {
 public:
  // Queues for every server of `settings`, which must have nothing missing.
  ShareSink(ShareQueue& queue, const ShareSettings& settings);

  // From now on beacons are staged (ShareQueue::Stage) in groups instead of queued a row each,
  // and counted as queued once for every server: for a live reception, which hands over beacons
  // faster than rows could be queued. Flush stages what is held.
  void StageFromNow() { staging_ = true; }
  // False, with Error(), when the queue did not take what was held.
  bool Flush();
  // Stages the beacons of `range` (ShareQueue::StageRange), counted as queued once for every
  // server; false, with Error(), when the queue did not take them.
  bool StageRange(const StagedRange& range);

  void Add(std::int64_t number, const BeaconFrame& frame) override;
  void AddReceived(std::int64_t number, const BeaconFrame& frame, std::optional<ReceptionTime> received) override;

  std::int64_t Queued() const { return queued_; }          // new rows
  std::int64_t AlreadyQueued() const { return already_; }  // beacons every server had queued before
  std::int64_t Undated() const { return undated_; }        // beacons without a reception time
  // The first beacons without a reception time, by number in the load.
  const QList<std::int64_t>& UndatedNumbers() const { return undated_numbers_; }
  // The first failure to write the queue; nothing after it is queued.
  const QString& Error() const { return error_; }
  // A failure found by whoever commits the sink's rows: as good as one of its own.
  void Fail(const QString& error) {
    if (error_.isEmpty()) error_ = error;
  }

 private:
  ShareQueue& queue_;
  ShareStation station_;
  QStringList servers_;
  std::int64_t queued_ = 0;
  std::int64_t already_ = 0;
  std::int64_t undated_ = 0;
  QList<std::int64_t> undated_numbers_;
  QString error_;
  bool staging_ = false;
  StagedBeacons staged_;
};

// What queueing a capture's or an archive's beacons in one commit came to.
struct QueuedInOneCommit {
  QString read_error;   // the beacons could not be read: nothing was queued
  QString queue_error;  // the queue did not take them: nothing was queued
};
// Hands `sink` to `feed`, which returns why it could not read its beacons (or an empty text),
// and commits whatever the sink queued in one transaction, before any of it can be sent; a feed
// or a queue that fails leaves the queue as it was.
QueuedInOneCommit QueueInOneCommit(ShareQueue& queue, ShareSink& sink, const std::function<QString(ShareSink&)>& feed);

}  // namespace qib2
