#pragma once
// Count, minimum, maximum and mean of the values a chart shows, and the line under the chart's
// caption that names them. The figures cover every beacon of the visible range, not only the
// points left after thinning.

#include <QString>
#include <algorithm>
#include <cstdint>
#include <limits>

#include "texts/text_formats.h"

namespace qib2::ui {

// Low and high mean nothing while the count is 0.
struct ValueStatistics {
  std::int64_t count = 0;
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
  double sum = 0;

  // Called for every beacon of the visible range: no branch.
  void Add(double v) {
    low = std::min(low, v);
    high = std::max(high, v);
    sum += v;
    ++count;
  }
  double Mean() const { return count > 0 ? sum / static_cast<double>(count) : 0; }
};

// "n 120   min 0.12   max 3.45   mean 1.50 V" with the program's "0.00" texts, or "no values".
// A non-empty `caption` leads the line ("PNI Mag X: n 120 ..."), as it does beside an overlay.
QString StatisticsText(const ValueStatistics& stats, const TextFormats& formats, const QString& unit,
                       const QString& caption = {});

}  // namespace qib2::ui
