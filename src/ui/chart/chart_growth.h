#pragma once
// A line that grows: the points of beacons that arrived after the line was drawn, joined onto it
// without thinning the earlier beacons again (a live reception adds beacons one read at a time).

#include "ui/chart/column_reduction.h"

namespace qib2::ui {

// `before` followed by `after`, the reduction of the positions right after it. The line breaks
// between them when a beacon without a value stands at the seam, as one reduction of both would.
inline ReducedRuns JoinRuns(const ReducedRuns& before, const ReducedRuns& after) {
  if (before.points.isEmpty()) {
    ReducedRuns joined = after;
    joined.missing_before_first = before.missing_after_last || after.missing_before_first;
    if (after.points.isEmpty()) joined.missing_after_last = joined.missing_before_first;
    return joined;
  }
  ReducedRuns joined = before;
  if (after.points.isEmpty()) {
    joined.missing_after_last = before.missing_after_last || after.missing_after_last;
    return joined;
  }
  const qsizetype offset = joined.points.size();
  if (before.missing_after_last || after.missing_before_first) joined.breaks.append(offset);
  joined.points.append(after.points);
  for (const qsizetype b : after.breaks) joined.breaks.append(b + offset);
  joined.missing_after_last = after.missing_after_last;
  return joined;
}

}  // namespace qib2::ui
