#include "ui/column_reduction.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qib2::ui {
namespace {

constexpr int kPointsPerColumn = 4;

}  // namespace

QList<QPointF> ColumnReduction::Reduce(std::int64_t count, const ValueAt& value_at) const {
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
