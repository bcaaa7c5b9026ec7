#pragma once
// Thins a long run of chart points to what a plot `columns` pixels wide can show. Each column
// keeps, in record order, the first, the lowest, the highest and the last point of the records
// that fall into it, so every spike and every step still reaches the screen while a million
// beacons cost a few thousand points to draw.

#include <QList>
#include <QPointF>
#include <cstdint>
#include <functional>

namespace qib2::ui {

class ColumnReduction {
 public:
  // Value of record n (1-based); NaN means the record has no value and gets no point.
  using ValueAt = std::function<double(std::int64_t)>;

  explicit ColumnReduction(int columns) : columns_(columns < 1 ? 1 : columns) {}

  // Points (n, value) for records 1..count; every point when there are few enough of them.
  QList<QPointF> Reduce(std::int64_t count, const ValueAt& value_at) const;

  int Columns() const { return columns_; }

 private:
  int columns_;
};

}  // namespace qib2::ui
