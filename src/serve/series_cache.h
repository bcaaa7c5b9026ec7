#pragma once
// The values of a few channels over the whole archive, kept in memory in FCPU-time order so that
// a chart of any range is one reduction: read once from the archive, then brought up to date
// with the beacons stored since. The channels asked for least recently go first.

#include <QString>
#include <cstdint>
#include <list>
#include <vector>

#include "archive/archive.h"
#include "serve/series_reduce.h"

namespace qib2 {

class SeriesCache {
 public:
  explicit SeriesCache(std::size_t channels_kept = 8) : channels_kept_(channels_kept) {}

  // The values of channel `k` (4..148), up to date with `archive`; null and `error` when the
  // archive cannot be read. Valid until the next call.
  const std::vector<SeriesPoint>* Values(Archive& archive, int k, QString& error);
  // Beacons whose bytes no longer match their key, met while reading: left out.
  std::int64_t Damaged() const { return damaged_; }

 private:
  struct Channel {
    int k = 0;
    std::int64_t last_id = 0;  // the newest beacon read into `values`
    std::vector<SeriesPoint> values;
  };
  bool Update(Archive& archive, Channel& channel, QString& error);

  std::size_t channels_kept_;
  std::list<Channel> channels_;  // most recently asked first
  std::int64_t damaged_ = 0;
};

}  // namespace qib2
