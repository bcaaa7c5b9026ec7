#pragma once
// What the dashboard reads from the archive: the newest beacon, a channel's reduced series, the
// stations, the capture CSV of a range, and the beacons stored since it last looked. It owns a
// read connection of its own and lives on the viewers' thread, so no viewer's read waits for a
// station's commit or holds one up.

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_read.h"
#include "beacon/limits.h"
#include "serve/series_cache.h"
#include "serve/viewer_answer.h"
#include "texts/text_formats.h"

namespace qib2 {

// The PostgreSQL channel a server notifies once it has stored new beacons.
inline constexpr char kBeaconsChannel[] = "qib2_beacons";

// Tells every listener on the archive's server that new beacons are stored; a SQLite archive has
// no listener but this process. False and `error` when the notice could not be sent.
bool NotifyNewBeacons(Archive& archive, QString& error);

struct NewBeacon {
  std::int64_t id = 0;
  std::int32_t fcpu_time = 0;
};

class DashboardData {
 public:
  struct Opened {
    std::unique_ptr<DashboardData> data;
    QString error;
  };
  static Opened Open(const ArchiveLocation& location, LimitsTable limits, const QLocale& locale);
  ~DashboardData();

  ViewerAnswer Latest();
  // `points` columns of channel `k` (4..148) over `range` (an open end: the archive's first or
  // last beacon).
  ViewerAnswer Series(int k, const FcpuRange& range, int points);
  // Each station: callsign, last place, last heard, receptions since `day_start_ms` and in all.
  ViewerAnswer Stations(std::int64_t day_start_ms);
  // The capture CSV of `range`, written to a file in `folder`.
  ViewerAnswer BeaconsCsv(const FcpuRange& range, const QString& folder);

  // Beacons stored since the last call (the first call only notes where the archive stands).
  std::vector<NewBeacon> NewBeacons(QString& error);
  // Calls `notified` whenever another server tells of new beacons (PostgreSQL only): false when
  // the archive's server cannot listen.
  bool Listen(std::function<void()> notified, QString& error);

  Archive& Stored() { return *archive_; }

 private:
  DashboardData(std::unique_ptr<Archive> archive, LimitsTable limits, const QLocale& locale);

  std::unique_ptr<Archive> archive_;
  LimitsTable limits_;
  TextFormats formats_;
  SeriesCache series_;
  std::int64_t last_seen_id_ = -1;
  std::vector<std::int64_t> recent_ids_;  // seen near last_seen_id_: ids a slower writer may still commit below it
  std::unique_ptr<QObject> listener_;
};

}  // namespace qib2
