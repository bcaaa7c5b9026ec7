#pragma once
// The beacons waiting to be sent, kept in a SQLite file: one row per beacon and server. A beacon
// is written (and committed) before its first attempt and taken out only once the server took it,
// so a program that stops, crashes or loses power at any moment sends it on its next run. The
// same frame received at the same moment by the same station is queued once per server however
// often it is offered (a capture shared twice, a recording and its live reception), also after
// the server took it: the queue remembers what was sent.

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "beacon/beacon_sink.h"
#include "frames/kiss_timestamp.h"
#include "share/sids_form.h"

struct sqlite3;
struct sqlite3_stmt;

namespace qib2 {

struct QueuedBeacon {
  std::int64_t id = 0;
  QByteArray frame;
  ReceptionTime received{};
  ShareStation station;
  QString server;  // the server's address, as its settings hold it
  int attempts = 0;
  ReceptionTime next_attempt{};
  bool failed = false;     // the server turned it away, or it is set aside: never tried again
  bool set_aside = false;  // damaged on the disk: never sent, kept with the reason in last_error
  QString last_error;
  QByteArray row_hash;  // QueuedRowHash of it as queued; empty for rows queued before it was kept
};

// Beacons of one station for the same servers, written to the queue together (ShareQueue::Stage).
class StagedBeacons {
 public:
  void Add(const char* frame, qsizetype frame_size, ReceptionTime received);
  qsizetype Count() const { return count_; }
  bool Empty() const { return count_ == 0; }
  void Clear() {
    bytes_.clear();
    count_ = 0;
  }
  // Each beacon as its reception time (milliseconds, 8 bytes), its frame's length (2 bytes), both
  // big-endian, and the frame.
  const QByteArray& Bytes() const { return bytes_; }

 private:
  QByteArray bytes_;
  qsizetype count_ = 0;
};

// Beacons of a live recording staged as the place they take in it: the bytes from `start` up to
// `end`, which a load resumed at `start` cuts into exactly these beacons.
struct StagedRange {
  QString recording;  // the kept recording's name in the queue's recordings folder
  LoadPoint start;
  std::int64_t end = 0;
  std::int64_t beacons = 0;
};

struct ShareCounts {
  std::int64_t waiting = 0;
  std::int64_t failed = 0;  // set-aside rows included
  std::int64_t set_aside = 0;
};

class ShareQueue {
 public:
  // The queue in `path`, made there when the file does not exist or is empty. Any other file is
  // left exactly as it is and refused: nullptr, with the reason in `error`.
  static std::unique_ptr<ShareQueue> Open(const QString& path, QString& error);
  // Where the window and the command keep their queue: qib2-decoder/share-queue.sqlite in the
  // user's data folder (made if missing), or empty with `error` when there is none.
  static QString DefaultPath(QString& error);
  // Where the queue in `path` keeps staged beacons: beside it, "-staged" added to its name.
  static QString StagingPath(const QString& path);
  // Where the queue in `path` keeps the recordings its staged ranges are in (KeptRecording).
  static QString RecordingsFolder(const QString& path);

  ~ShareQueue();
  ShareQueue(const ShareQueue&) = delete;
  ShareQueue& operator=(const ShareQueue&) = delete;

  // Queues `frame` for each of `servers` in one committed transaction; a row already there stays
  // as it is, and one the server took before is not queued again. Returns the rows added, or nullopt when the file could not take
  // them (LastError).
  std::optional<int> Enqueue(const QByteArray& frame, ReceptionTime received, const ShareStation& station,
                             const QStringList& servers);

  // Keeps `beacons` durably as one row, to be queued for each of `servers` when a sender needs
  // them (Due): a live reception stages its beacons many times faster than it could queue a row
  // for each. Until then they count as waiting and are listed with the waiting rows; the check
  // that nothing is queued twice is made as they are queued.
  bool Stage(const StagedBeacons& beacons, const ShareStation& station, const QStringList& servers);
  // The same for beacons of a kept recording, without copies of their frames: a fast reception's
  // disk has enough to do with the recording itself.
  bool StageRange(const StagedRange& range, const ShareStation& station, const QStringList& servers);
  // Makes queue rows of every staged beacon now: before beacons are offered again (a live
  // reception's recording shared after it), so that those staged count as queued before. The
  // rows they came to, or nullopt with LastError.
  std::optional<std::int64_t> QueueAllStaged();
  // Removes the kept recording `name` once no staged range needs it and its reception has ended.
  void ForgetRecording(const QString& name);

  // Enqueues between these share one transaction: a capture's beacons are committed together,
  // before any of them is sent, instead of with one disk sync each. A failed Enqueue inside rolls
  // the whole batch back; so does closing the queue before CommitBatch.
  bool BeginBatch();
  bool CommitBatch();
  // Takes back every Enqueue since BeginBatch.
  void RollbackBatch();

  // Rows for `server` not failed whose next attempt is due at `now`, oldest reception first;
  // staged beacons are queued first when the queue holds fewer than `limit`.
  std::vector<QueuedBeacon> Due(const QString& server, ReceptionTime now, int limit);
  // The earliest next attempt of `server`'s waiting rows.
  std::optional<ReceptionTime> NextAttempt(const QString& server);
  // Every row, staged beacons as waiting rows without an id, for a status listing: waiting ones
  // first, then failed ones.
  std::vector<QueuedBeacon> All();
  ShareCounts Counts();

  // The server took the row: it goes, and is remembered as sent.
  bool Remove(std::int64_t id);
  // Removes every row of `ids` in one transaction, or none.
  bool RemoveAll(const std::vector<std::int64_t>& ids);
  bool Retry(std::int64_t id, ReceptionTime next_attempt, const QString& error);
  bool Fail(std::int64_t id, const QString& error);

  // Why `row` (as Due read it) must not be sent: its stored copy no longer matches its hash, or
  // the queue's index no longer holds it as it is (a bit flipped on the disk, in either). Empty
  // when it is whole.
  QString Damage(const QueuedBeacon& row);
  // Keeps the row out of every Due from now on, listed by All as failed and set aside with
  // `reason`: a damaged row is neither sent nor dropped without a word.
  bool SetAside(std::int64_t id, const QString& reason);
  // SQLite's check of every page of the queue's files: empty when whole, else what is wrong.
  QString CheckFiles();

  const QString& LastError() const { return last_error_; }

 private:
  ShareQueue() = default;
  bool OpenFile(const QString& path, QString& error);
  // Opens `db` on `path` if it is a file of `application_id` no newer than `schema_version`, or
  // an empty one (0). Its version, or nullopt with `error`.
  static std::optional<int> OpenOwnFile(QSqlDatabase& db, const QString& path, std::int64_t application_id, int schema_version,
                                        const QString& what, QString& error);
  bool Exec(const QString& sql);
  bool Exec(QSqlDatabase& db, const QString& sql);
  bool RebuildVersion1Queue();
  bool Settle(const std::function<bool()>& change);
  bool PrepareEnqueue();
  // Runs the prepared insert for each server, inside a transaction of the caller's.
  std::optional<int> Insert(const char* frame, int frame_size, std::int64_t received_ms, const QByteArray& source,
                            const ShareStation& station, const QStringList& servers);
  std::vector<QueuedBeacon> DueRows(const QString& server, ReceptionTime now, int limit);
  // Queues staged rows, oldest first, until at least `rows` queue rows came of them or none is
  // left; each staged row goes in the transaction that queues its beacons. The rows they came to,
  // or nullopt on a failure.
  std::optional<std::int64_t> QueueStaged(std::int64_t rows);
  std::vector<QueuedBeacon> StagedRows();
  // Queues the oldest staged range; the rows it came to: 0 also when none is left (StagedRangesLeft
  // tells) or its recording could not be read (the range is dropped, with LastError).
  std::optional<std::int64_t> QueueStagedRange();
  // Calls `each(frame, received_ms)` for every beacon of a staged range; false with LastError
  // when its recording cannot be read.
  bool ForEachInRange(const QString& recording, const LoadPoint& start, std::int64_t end,
                      const std::function<void(const QByteArray&, std::int64_t)>& each);
  bool StagedRangesLeft();
  // Inserts a staged row of `beacons` with the station, the servers and `values` for `columns`.
  bool StageRow(const QString& table, const QStringList& columns, const QVariantList& values, std::int64_t beacons,
                const ShareStation& station, const QStringList& servers);
  // Removes every kept recording that nothing needs any more: left by a program that ended.
  void ForgetRecordings();

  QString connection_name_;
  QSqlDatabase db_;
  QSqlDatabase staging_;  // the staged beacons, in a file of their own
  QString recordings_;    // the kept recordings' folder
  QString last_error_;
  bool in_batch_ = false;
  sqlite3* handle_ = nullptr;  // the connection's, once Enqueue is prepared
  sqlite3_stmt* enqueue_ = nullptr;
};

}  // namespace qib2
