#include "ui/chart/chart_value_range.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace qib2::ui {
namespace {

constexpr double kMarginShare = 0.05;

// Values that are all equal still get room around them, so the line shows in the middle.
double FlatMargin(double value) { return std::max(1.0, std::fabs(value) * kMarginShare); }

}  // namespace

std::pair<double, double> ValueAxisRange(const ValueStatistics& stats, const ChannelLimits* limits) {
  if (stats.count <= 0) return {0, 1};
  double low = stats.low;
  double high = stats.high;
  if (limits) {
    const double span = stats.high - stats.low;
    const double reach = span > 0 ? span * kNearThresholdShare : FlatMargin(stats.low);
    for (const std::optional<double>& threshold : {limits->red_low, limits->yellow_low, limits->yellow_high, limits->red_high}) {
      if (!threshold || *threshold < stats.low - reach || *threshold > stats.high + reach) continue;
      low = std::min(low, *threshold);
      high = std::max(high, *threshold);
    }
  }
  const double margin = high > low ? (high - low) * kMarginShare : FlatMargin(low);
  return {low - margin, high + margin};
}

}  // namespace qib2::ui
