#pragma once
// Thins a long run of chart points to what a plot `columns` pixels wide can show. Each column
// keeps, in record order, the first, the lowest, the highest and the last point of the records
// that fall into it, so every spike and every step still reaches the screen while a million
// beacons cost a few thousand points to draw.

#include <QList>
#include <QPointF>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>

namespace qib2::ui {

class ColumnReduction {
 public:
  // Value of record n (1-based); NaN means the record has no value and gets no point.
  using ValueAt = std::function<double(std::int64_t)>;

  explicit ColumnReduction(int columns) : columns_(columns < 1 ? 1 : columns) {}

  // Points (n, value) for records 1..count; every point when there are few enough of them.
  // `value_at` is called like a ValueAt, once per record and once more per kept point; it is a
  // template so that the call, made a million times for a long load, is inlined.
  template <typename Values>
  QList<QPointF> Reduce(std::int64_t count, const Values& value_at) const;

  int Columns() const { return columns_; }

 private:
  static constexpr int kPointsPerColumn = 4;

  int columns_;
};

template <typename Values>
QList<QPointF> ColumnReduction::Reduce(std::int64_t count, const Values& value_at) const {
  QList<QPointF> points;
  if (count <= 0) return points;

  if (count <= static_cast<std::int64_t>(columns_) * kPointsPerColumn) {
    points.reserve(static_cast<qsizetype>(count));
    for (std::int64_t n = 1; n <= count; ++n) {
      const double v = value_at(n);
      if (!std::isnan(v)) points.append(QPointF(static_cast<double>(n), v));
    }
    return points;
  }

  points.reserve(static_cast<qsizetype>(columns_) * kPointsPerColumn);
  for (std::int64_t c = 0; c < columns_; ++c) {
    const std::int64_t first = 1 + c * count / columns_;
    const std::int64_t last = (c + 1) * count / columns_;
    std::int64_t first_n = 0, last_n = 0, low_n = 0, high_n = 0;
    double low = 0, high = 0;
    for (std::int64_t n = first; n <= last; ++n) {
      const double v = value_at(n);
      if (std::isnan(v)) continue;
      if (first_n == 0) {
        first_n = low_n = high_n = n;
        low = high = v;
      }
      if (v < low) {
        low = v;
        low_n = n;
      }
      if (v > high) {
        high = v;
        high_n = n;
      }
      last_n = n;
    }
    if (first_n == 0) continue;
    std::array<std::int64_t, kPointsPerColumn> kept = {first_n, low_n, high_n, last_n};
    std::sort(kept.begin(), kept.end());
    const auto end = std::unique(kept.begin(), kept.end());
    for (auto it = kept.begin(); it != end; ++it) {
      const double v = *it == low_n ? low : *it == high_n ? high : value_at(*it);
      points.append(QPointF(static_cast<double>(*it), v));
    }
  }
  return points;
}

}  // namespace qib2::ui
