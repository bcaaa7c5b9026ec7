#pragma once
// Thins a long run of chart points to what a plot `columns` pixels wide can show. Each column
// keeps, in record order, the first, the lowest, the highest and the last point of the records
// that fall into it, so every spike and every step still reaches the screen while a million
// beacons cost a few thousand points to draw.
//
// A record without a value breaks the line: the kept points on either side of it are not joined,
// even when the record itself is thinned away inside a column.
//
// With more records than columns, each column also gives its spread and its mean: drawn as a
// light band from the lowest to the highest value with the means as a line through it, a noisy
// channel reads as its trend inside its range instead of a solid block of zigzags.

#include <QList>
#include <QPointF>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>

#include "ui/chart/chart_statistics.h"

namespace qib2::ui {

// The values of one pixel column: where they spread and their mean, at the mean x of the records.
struct BandColumn {
  double x = 0;
  double low = 0;
  double high = 0;
  double mean = 0;
  bool operator==(const BandColumn&) const = default;
};

// The kept points of a reduction, in sequence order, cut into runs that are drawn joined.
struct ReducedRuns {
  QList<QPointF> points;
  // Indices into `points` where a run begins after a missing value: the line does not join
  // points[i - 1] to points[i]. Ascending, never 0.
  QList<qsizetype> breaks;
  // A record without a value came before the first kept point, or after the last one.
  bool missing_before_first = false;
  bool missing_after_last = false;
  // Only when there were more records than columns: every column holding a value, in order, and
  // the indices into `band` where the band breaks as the line would, after a missing value between
  // two columns or inside the one before.
  QList<BandColumn> band;
  QList<qsizetype> band_breaks;
};

class ColumnReduction {
 public:
  // Value of record n (1-based); NaN means the record has no value and gets no point.
  using ValueAt = std::function<double(std::int64_t)>;

  explicit ColumnReduction(int columns) : columns_(columns < 1 ? 1 : columns) {}

  // Points (n, value) for records 1..count; every point when there are few enough of them.
  // `value_at` is called like a ValueAt, once per record; it is a template so that the call, made
  // a million times for a long load, is inlined.
  template <typename Values>
  QList<QPointF> Reduce(std::int64_t count, const Values& value_at) const;

  // The general form: positions first..last of a sequence whose x never decreases along it.
  // `column_of(i)` names the pixel column of position i and never decreases along the range;
  // `value_at(i)` is the value there.
  // Every value of the range goes into `stats`.
  template <typename XAt, typename ColumnOf, typename Values>
  ReducedRuns ReduceRuns(std::int64_t first, std::int64_t last, const XAt& x_at, const ColumnOf& column_of,
                         const Values& value_at, ValueStatistics& stats) const {
    return ReduceRuns(first, last, x_at, column_of, value_at, stats, [](std::int64_t) { return false; });
  }
  // The same, with the line also broken wherever `break_before(i)` holds: between positions i - 1
  // and i (before the first kept point when i is `first`), as a missing value there would.
  template <typename XAt, typename ColumnOf, typename Values, typename BreakBefore>
  ReducedRuns ReduceRuns(std::int64_t first, std::int64_t last, const XAt& x_at, const ColumnOf& column_of,
                         const Values& value_at, ValueStatistics& stats, const BreakBefore& break_before) const;

  int Columns() const { return columns_; }

 private:
  static constexpr int kPointsPerColumn = 4;

  int columns_;
};

template <typename Values>
QList<QPointF> ColumnReduction::Reduce(std::int64_t count, const Values& value_at) const {
  if (count <= 0) return {};
  const auto columns = static_cast<std::int64_t>(columns_);
  ValueStatistics stats;
  // Column c holds records 1 + c*count/columns .. (c+1)*count/columns.
  return ReduceRuns(
             1, count, [](std::int64_t n) { return static_cast<double>(n); },
             [&](std::int64_t n) { return (n * columns - 1) / count; }, value_at, stats)
      .points;
}

template <typename XAt, typename ColumnOf, typename Values, typename BreakBefore>
ReducedRuns ColumnReduction::ReduceRuns(std::int64_t first, std::int64_t last, const XAt& x_at, const ColumnOf& column_of,
                                        const Values& value_at, ValueStatistics& stats, const BreakBefore& break_before) const {
  ReducedRuns out;
  if (last < first) return out;

  // Records without a value seen so far. Two kept points are joined when the count is the same at
  // both, so a gap thinned away inside a column still breaks the line.
  std::int64_t missing = 0;
  std::int64_t missing_at_kept = 0;
  const auto keep = [&](std::int64_t i, double v, std::int64_t missing_before) {
    if (out.points.isEmpty()) {
      out.missing_before_first = missing_before > 0;
    } else if (missing_before != missing_at_kept) {
      out.breaks.append(out.points.size());
    }
    out.points.append(QPointF(x_at(i), v));
    missing_at_kept = missing_before;
  };
  // The band of the column being read: the records' sums and the missing count at its first and
  // last value.
  struct BandSum {
    std::int64_t count = 0;
    double sum_x = 0;
    double sum_v = 0;
    double low = 0;
    double high = 0;
    std::int64_t missing_first = 0;
    std::int64_t missing_last = 0;
  } band;
  std::int64_t missing_after_band = 0;
  bool gap_inside_band = false;
  const auto band_add = [&](std::int64_t i, double v) {
    if (band.count == 0) {
      band.low = band.high = v;
      band.missing_first = missing;
    }
    band.low = std::min(band.low, v);
    band.high = std::max(band.high, v);
    band.sum_x += x_at(i);
    band.sum_v += v;
    band.missing_last = missing;
    ++band.count;
  };
  const auto band_flush = [&] {
    if (band.count == 0) return;
    if (!out.band.isEmpty() && (gap_inside_band || band.missing_first != missing_after_band)) {
      out.band_breaks.append(out.band.size());
    }
    const auto n = static_cast<double>(band.count);
    out.band.append(BandColumn{band.sum_x / n, band.low, band.high, band.sum_v / n});
    missing_after_band = band.missing_last;
    gap_inside_band = band.missing_first != band.missing_last;
    band = {};
  };

  // Reads record i into `v` and counts it in the statistics; false (and one more missing) when it
  // has no value.
  const auto read = [&](std::int64_t i, double& v) {
    if (break_before(i)) ++missing;
    v = value_at(i);
    if (!std::isfinite(v)) {
      ++missing;
      return false;
    }
    stats.Add(v);
    return true;
  };

  const std::int64_t records = last - first + 1;
  if (records <= static_cast<std::int64_t>(columns_) * kPointsPerColumn) {
    out.points.reserve(static_cast<qsizetype>(records));
    // Every record is a point; a band only where columns share records.
    const bool banded = records > static_cast<std::int64_t>(columns_);
    std::int64_t column = banded ? column_of(first) : 0;
    for (std::int64_t i = first; i <= last; ++i) {
      if (banded && column_of(i) != column) {
        band_flush();
        column = column_of(i);
      }
      double v = 0;
      if (!read(i, v)) continue;
      keep(i, v, missing);
      if (banded) band_add(i, v);
    }
    band_flush();
    out.missing_after_last = missing != missing_at_kept;
    return out;
  }

  struct Candidate {
    std::int64_t i = -1;
    double v = 0;
    std::int64_t missing_before = 0;
    bool operator<(const Candidate& other) const { return i < other.i; }
    bool operator==(const Candidate& other) const { return i == other.i; }
  };
  out.points.reserve(static_cast<qsizetype>(columns_) * kPointsPerColumn + 2);
  Candidate first_c, low_c, high_c, last_c;
  const auto flush = [&] {
    if (first_c.i < 0) return;
    std::array<Candidate, kPointsPerColumn> kept = {first_c, low_c, high_c, last_c};
    std::sort(kept.begin(), kept.end());
    const auto end = std::unique(kept.begin(), kept.end());
    for (auto it = kept.begin(); it != end; ++it) keep(it->i, it->v, it->missing_before);
    first_c.i = -1;
  };

  std::int64_t column = column_of(first);
  for (std::int64_t i = first; i <= last; ++i) {
    const std::int64_t c = column_of(i);
    if (c != column) {
      flush();
      band_flush();
      column = c;
    }
    double v = 0;
    if (!read(i, v)) continue;
    band_add(i, v);
    const Candidate here{i, v, missing};
    if (first_c.i < 0) {
      first_c = low_c = high_c = here;
    } else if (v < low_c.v) {
      low_c = here;
    } else if (v > high_c.v) {
      high_c = here;
    }
    last_c = here;
  }
  flush();
  band_flush();
  out.missing_after_last = missing != missing_at_kept;
  return out;
}

}  // namespace qib2::ui
