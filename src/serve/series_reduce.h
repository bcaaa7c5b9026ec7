#pragma once
// A channel's values over a time range cut down to what a chart of `points` pixel columns can
// show: the range is split into that many equal spans of FCPU time, and each span that holds a
// value gives its lowest and its highest, in the order they came. The line drawn through them
// has every peak and trough of the whole series, at any length.

#include <cstdint>
#include <span>
#include <vector>

namespace qib2 {

struct SeriesPoint {
  std::int32_t fcpu_time = 0;
  double value = 0;
  bool operator==(const SeriesPoint&) const = default;
};

struct ReducedSeries {
  std::vector<SeriesPoint> points;  // in FCPU-time order
  std::int64_t values = 0;          // values in the range before reduction
};

// `series` is in FCPU-time order and holds only values (no gaps). Both ends are included;
// `points` below 1 is taken as 1.
ReducedSeries ReduceSeries(std::span<const SeriesPoint> series, std::int32_t from, std::int32_t to, int points);

}  // namespace qib2
