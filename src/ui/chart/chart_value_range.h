#pragma once
// The value range a chart's y axis shows: the visible values with a margin, stretched to take in
// the channel's thresholds that lie near them. A threshold far from the values stays out, or it
// would squash the line flat against one edge of the plot.

#include <utility>

#include "beacon/limits.h"
#include "ui/chart/chart_statistics.h"

namespace qib2::ui {

// A threshold counts as near when it lies no further beyond the values than this share of their
// span; values that are all equal reach as far as the margin around them.
inline constexpr double kNearThresholdShare = 0.2;

// Low and high before the axis rounds them to its ticks; 0..1 when there are no values.
// `limits` may be nullptr.
std::pair<double, double> ValueAxisRange(const ValueStatistics& stats, const ChannelLimits* limits);

}  // namespace qib2::ui
