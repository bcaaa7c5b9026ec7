#pragma once
// A live reception's archive: each beacon is stored within a second of its arrival, first heard in
// a captures row of the reception's own. A store that fails (a full disk, a server gone away)
// loses nothing: the beacons wait in memory in the order heard, the store is tried again every few
// seconds and at the next beacon after that, and all of them are stored once the archive takes
// them again. The reception goes on meanwhile; the events say when storing fails and when it works
// again, so that the program can say so at once.
//
// Runs on the thread of an event loop, which its timer needs.

#include <QString>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_captures.h"
#include "beacon/beacon_sink.h"

namespace qib2 {

class ReceptionArchive final : public BeaconSink {
 public:
  static constexpr std::chrono::milliseconds kStoreInterval{1000};
  static constexpr std::chrono::milliseconds kRetryInterval{3000};

  struct Events {
    std::function<void()> failed;     // storing stopped, or failed for another reason: Problem(), Held()
    std::function<void()> recovered;  // the beacons that waited are stored: Recovered() of them
  };

  struct Opened {
    std::unique_ptr<ReceptionArchive> archive;
    QString error;  // why not, when archive is null
  };
  // Opens `location` for writing; what is not an archive, or cannot be opened, is refused here.
  // `source` names the reception in its captures row. A row that cannot be written yet is made at
  // the first store that works, and Failing() says so meanwhile.
  static Opened Open(const ArchiveLocation& location, const QString& source, const QString& station);

  ~ReceptionArchive() override;
  ReceptionArchive(const ReceptionArchive&) = delete;
  ReceptionArchive& operator=(const ReceptionArchive&) = delete;

  void SetEvents(Events events) { events_ = std::move(events); }
  void SetRetryInterval(std::chrono::milliseconds interval) { retry_interval_ = interval; }
  std::chrono::milliseconds RetryInterval() const { return retry_interval_; }

  void Add(std::int64_t number, const BeaconFrame& frame) override;
  void AddReceived(std::int64_t number, const BeaconFrame& frame, std::optional<ReceptionTime> received) override;
  // The reception has ended: one last store of what waits, and the row is marked complete. False
  // while beacons are still not stored: Held() of them, Problem() says why.
  bool Finish();

  QString Name() const { return archive_->Location().Display(); }
  bool Failing() const { return failing_; }
  const QString& Problem() const { return problem_; }
  // Beacons waiting to be stored, and the reception's number of the first of them.
  std::int64_t Held() const { return static_cast<std::int64_t>(held_.size()); }
  std::int64_t FirstHeld() const { return first_held_; }
  // With the recovered event: how many waiting beacons the store that worked again took.
  std::int64_t Recovered() const { return recovered_; }
  std::int64_t NewBeacons() const { return new_beacons_; }
  std::int64_t Repeats() const { return repeats_; }

 private:
  ReceptionArchive(std::unique_ptr<Archive> archive, CaptureEntry entry);
  bool MakeRow();
  bool StoreHeld();
  void Fail(const QString& problem);
  static void Notify(const std::function<void()>& event) {
    if (event) event();
  }

  std::unique_ptr<Archive> archive_;
  CaptureEntry entry_;
  std::int64_t capture_id_ = 0;  // 0 until the row is made
  Events events_;
  std::chrono::milliseconds retry_interval_ = kRetryInterval;
  QTimer timer_;
  std::chrono::steady_clock::time_point last_try_{};
  struct Heard {
    std::int64_t number;
    BeaconFrame frame;
    std::optional<ReceptionTime> received;
  };
  std::vector<Heard> held_;
  std::int64_t first_held_ = 0;
  bool failing_ = false;
  QString problem_;
  std::int64_t recovered_ = 0;
  std::int64_t new_beacons_ = 0;
  std::int64_t repeats_ = 0;
};

}  // namespace qib2
