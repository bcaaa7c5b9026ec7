/*
 * Finds the range in the sorted series by two binary searches, then walks it once, a column at a
 * time, keeping each column's extremes. Empty columns cost nothing, because each step takes its
 * column from the next value present.
 */
#include "serve/series_reduce.h"

#include <algorithm>

namespace qib2 {

ReducedSeries ReduceSeries(std::span<const SeriesPoint> series, std::int32_t from, std::int32_t to, int points) {
  ReducedSeries reduced;
  if (to < from) return reduced;
  const auto by_time = [](const SeriesPoint& p, std::int32_t t) { return p.fcpu_time < t; };
  const auto first = std::lower_bound(series.begin(), series.end(), from, by_time);
  const auto last =
      std::upper_bound(series.begin(), series.end(), to, [](std::int32_t t, const SeriesPoint& p) { return t < p.fcpu_time; });
  if (first >= last) return reduced;
  reduced.values = last - first;
  const std::int64_t columns = std::max(points, 1);
  // Both ends count, hence the 1; 64 bits hold even the full range of 32-bit times.
  const std::int64_t span = static_cast<std::int64_t>(to) - from + 1;
  reduced.points.reserve(static_cast<std::size_t>(std::min<std::int64_t>(reduced.values, 2 * columns)));
  auto it = first;
  while (it != last) {
    // The span of the column this value falls in, and its end: the next column's first second.
    const std::int64_t column = (static_cast<std::int64_t>(it->fcpu_time) - from) * columns / span;
    // Rounded up, so that it agrees with the division above. From 0 to 9 in 3 columns, time 4
    // falls in column 1, which ends at 22 / 3 = 7: time 6 is still in it, time 7 opens column 2.
    // The end lies past the current value, so the loop moves on.
    const std::int64_t column_end = from + ((column + 1) * span + columns - 1) / columns;
    auto low = it;
    auto high = it;
    for (; it != last && it->fcpu_time < column_end; ++it) {
      // Strict comparisons keep the earliest of equal values, so a flat column leaves low and high
      // on the same point and gives one point, not two.
      if (it->value < low->value) low = it;
      if (it->value > high->value) high = it;
    }
    if (low == high) {
      reduced.points.push_back(*low);
    } else if (low < high) {
      reduced.points.push_back(*low);
      reduced.points.push_back(*high);
    } else {
      reduced.points.push_back(*high);
      reduced.points.push_back(*low);
    }
  }
  return reduced;
}

}  // namespace qib2
