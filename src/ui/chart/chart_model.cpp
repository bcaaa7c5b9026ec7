#include "ui/chart/chart_model.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "beacon/channel_table.h"
#include "store/parallel_for.h"
#include "ui/chart/chart_channel_texts.h"
#include "ui/chart/chart_growth.h"

namespace qib2::ui {
namespace {

// Fewer new values than this are decoded on the calling thread alone: a thread costs more than
// it saves.
constexpr std::size_t kValuesPerThread = 250000;

// low..high moved to lie within data_low..data_high, its width kept. The end it stops at is set
// as it is, not reached by adding a shift: low + (data_low - low) need not be data_low in
// floating point, and a pan that stops at beacon 1 then shows 1.0000000000000002.
std::pair<double, double> SlidInside(double low, double high, double data_low, double data_high) {
  if (low < data_low) return {data_low, data_low + (high - low)};
  if (high > data_high) return {data_high - (high - low), data_high};
  return {low, high};
}

bool Chartable(int k) { return k >= kFirstValueChannel && k <= kChannelCount; }

// The thinned points of positions first..last of a sequence of `size`, with the beacons just
// outside the range, which carry the line on to the plot's edges. Instantiated for each walk of
// the beacons, so that the million calls of a long load's zoom step are inlined.
template <typename XAt, typename ValueAt, typename BreakBefore>
ReducedRuns ReduceVisible(int columns, std::int64_t first, std::int64_t last, std::int64_t size, double low, double high,
                          const XAt& x_at, const ValueAt& value_at, const BreakBefore& break_before, ValueStatistics& stats) {
  const double scale = columns / (high - low);
  const std::int64_t last_column = columns - 1;
  // Inside the range x is never below `low`: the cast rounds down as floor would, without the
  // library call.
  const auto column_of = [&](std::int64_t i) {
    return std::min(last_column, static_cast<std::int64_t>(std::max(0.0, (x_at(i) - low) * scale)));
  };
  const ReducedRuns inside = ColumnReduction(columns).ReduceRuns(first, last, x_at, column_of, value_at, stats, break_before);

  ReducedRuns runs;
  if (first > 0 && HasValue(value_at(first - 1))) runs.points.append(QPointF(x_at(first - 1), value_at(first - 1)));
  const qsizetype offset = runs.points.size();
  if (offset > 0 && !inside.points.isEmpty() && inside.missing_before_first) runs.breaks.append(offset);
  runs.points.append(inside.points);
  for (const qsizetype b : inside.breaks) runs.breaks.append(b + offset);
  if (last + 1 < size && HasValue(value_at(last + 1))) {
    if (!runs.points.isEmpty() && (inside.missing_after_last || break_before(last + 1))) {
      runs.breaks.append(runs.points.size());
    }
    runs.points.append(QPointF(x_at(last + 1), value_at(last + 1)));
  }
  runs.band = inside.band;
  runs.band_breaks = inside.band_breaks;
  runs.missing_before_first = offset == 0 && inside.missing_before_first;
  runs.missing_after_last = runs.points.size() == offset + inside.points.size() && inside.missing_after_last;
  return runs;
}

}  // namespace

ChartModel::ChartModel(const BeaconStore& store, const TextFormats& formats, ColumnCount columns)
    : store_(&store), formats_(formats), columns_(std::move(columns)) {}

void ChartModel::SetStore(const BeaconStore& store) {
  store_ = &store;
  plotted_count_ = 0;
  main_.values.clear();
  overlay_.values.clear();
  zoom_.reset();
  marked_ = 0;
  sequence_.Build(*store_, 0, sequence_.Axis());
  Update();
}

void ChartModel::Plot(int k) {
  if (!Chartable(k)) return;
  main_.channel = k;
  main_.decode = ChannelDecoderFor(k);
  emit ChannelsChanged();
  // Another channel of the same beacons keeps the zoom, for comparing them; other beacons (a new
  // load, or more of a running one) are shown whole.
  if (store_->BeaconCount() != plotted_count_) zoom_.reset();
  plotted_count_ = store_->BeaconCount();
  // A Plot may follow a new load of the same store: neither channel's values are kept.
  main_.values.clear();
  overlay_.values.clear();
  sequence_.Build(*store_, plotted_count_, sequence_.Axis());
  Update();
}

void ChartModel::SetOverlay(int k) {
  overlay_.channel = Chartable(k) ? k : 0;
  overlay_.decode = overlay_.channel ? ChannelDecoderFor(k) : nullptr;
  overlay_.values.clear();
  overlay_.stats = {};
  overlay_.runs = {};
  emit ChannelsChanged();
  Update(true);
}

void ChartModel::SetXAxis(ChartXAxis axis) {
  if (axis == sequence_.Axis()) return;
  // The same beacons stay in view.
  std::optional<std::pair<std::int64_t, std::int64_t>> beacons;
  if (zoom_ && first_visible_ <= last_visible_) {
    beacons = {sequence_.BeaconAt(first_visible_), sequence_.BeaconAt(last_visible_)};
  }
  sequence_.Build(*store_, plotted_count_, axis);
  zoom_.reset();
  // A beacon without a place on the new axis (no reception time) shows the whole axis.
  const double a = beacons ? XOfBeacon(beacons->first) : kNoValue;
  const double b = beacons ? XOfBeacon(beacons->second) : kNoValue;
  if (std::isfinite(a) && std::isfinite(b)) {
    ZoomTo(std::min(a, b), std::max(a, b));
  } else {
    Update();
  }
}

void ChartModel::SetMarker(std::int64_t n) {
  marked_ = n;
  // Stepping through the beacons while zoomed, the range pans along just far enough that the
  // beacon shown stays in view.
  if (zoom_ && n >= 1 && n <= plotted_count_) {
    const double x = XOfBeacon(n);
    const double width = visible_high_ - visible_low_;
    if (x < visible_low_) {
      ZoomTo(x, x + width);
      return;
    }
    if (x > visible_high_) {
      ZoomTo(x - width, x);
      return;
    }
  }
  emit Changed(Change::kMarker);
}

void ChartModel::Grow() {
  const std::int64_t before = plotted_count_;
  const std::int64_t count = store_->BeaconCount();
  if (count <= before) return;
  plotted_count_ = count;
  sequence_.Build(*store_, count, sequence_.Axis());
  const int columns = columns_();
  // No more beacons than pixel columns: the reduction keeps every point, and the new ones join
  // the line as they are. A time axis may sort a new beacon in among the old ones.
  if (before == 0 || zoom_ || sequence_.Axis() != ChartXAxis::kBeaconNumber || count > columns) {
    Update();
    return;
  }
  std::tie(visible_low_, visible_high_) = DataExtent();
  first_visible_ = 0;
  last_visible_ = count - 1;
  for (ChartTraceData* trace : {&main_, &overlay_}) {
    if (!trace->channel) continue;
    // The statistics go on from the earlier beacons' in beacon order, as one pass over all would.
    const ReducedRuns added = ColumnReduction(columns).ReduceRuns(
        before, count - 1, [this](std::int64_t i) { return sequence_.XAt(i); }, [](std::int64_t) { return 0; },
        [&](std::int64_t i) { return ValueAt(*trace, sequence_.BeaconAt(i)); }, trace->stats);
    trace->runs = JoinRuns(trace->runs, added);
  }
  UpdateStatisticsLine();
  emit Changed(Change::kWhole);
}

std::pair<double, double> ChartModel::DataExtent() const {
  const std::int64_t size = sequence_.Size();
  if (size == 0) return {0, 2};
  const double low = sequence_.XAt(0);
  const double high = sequence_.XAt(size - 1);
  if (high > low) return {low, high};
  // One beacon (or one second) stands in the middle.
  return {low - 1, high + 1};
}

void ChartModel::ZoomTo(double low, double high) {
  if (!(high >= low) || !std::isfinite(low) || !std::isfinite(high)) return;
  if (high - low < kMinimumSpan) {
    const double middle = (low + high) / 2;
    low = middle - kMinimumSpan / 2;
    high = middle + kMinimumSpan / 2;
  }
  // Asked for by the user, a range beyond either end slides back inside, keeping its width.
  const auto [data_low, data_high] = DataExtent();
  zoom_ = SlidInside(low, high, data_low, data_high);
  Update();
}

void ChartModel::KeepZoomInside() {
  if (!zoom_) return;
  const auto [data_low, data_high] = DataExtent();
  auto [low, high] = *zoom_;
  // A zoom that shows all, or none, of the beacons charted is no zoom.
  if (high - low >= data_high - data_low || high <= data_low || low >= data_high) {
    zoom_.reset();
    return;
  }
  zoom_ = SlidInside(low, high, data_low, data_high);
}

void ChartModel::ResetZoom() {
  zoom_.reset();
  Update();
}

void ChartModel::Update(bool overlay_only) {
  // The beacons charted may have changed under the zoom (another load of the same count).
  KeepZoomInside();
  std::tie(visible_low_, visible_high_) = zoom_ ? *zoom_ : DataExtent();
  first_visible_ = sequence_.FirstAtOrAfter(visible_low_);
  last_visible_ = sequence_.LastAtOrBefore(visible_high_);

  const int columns = columns_();
  for (ChartTraceData* trace : {&main_, &overlay_}) {
    if (overlay_only && trace == &main_) continue;
    if (trace->channel && plotted_count_ > 0) {
      ExtendValues(*trace);
      ReduceTrace(*trace, columns);
    } else {
      trace->stats = {};
      trace->runs = {};
    }
  }
  UpdateStatisticsLine();
  emit Changed(overlay_only ? Change::kOverlay : Change::kWhole);
}

void ChartModel::ReduceTrace(ChartTraceData& trace, int columns) {
  const double* const values = trace.values.data();
  const std::int32_t* const times = sequence_.Times();
  const std::uint32_t* const order = sequence_.Order();
  const auto by_number = [](std::int64_t i) { return static_cast<double>(i + 1); };
  const auto by_time = [times](std::int64_t i) { return static_cast<double>(times[i]); };
  const auto in_order = [values](std::int64_t i) { return values[i]; };
  const auto sorted = [values, order](std::int64_t i) { return values[order[i]]; };
  const auto joined = [](std::int64_t) { return false; };
  // Hours without a beacon between two passes are no more known than a missing value.
  const auto between_passes = [times](std::int64_t i) {
    return i > 0 && std::int64_t{times[i]} - times[i - 1] > kPassGapSeconds;
  };
  ValueStatistics stats;
  const auto reduce = [&](const auto& x_at, const auto& value_at, const auto& break_before) {
    return ReduceVisible(columns, first_visible_, last_visible_, sequence_.Size(), visible_low_, visible_high_, x_at, value_at,
                         break_before, stats);
  };
  trace.runs = sequence_.Axis() == ChartXAxis::kBeaconNumber ? reduce(by_number, in_order, joined)
               : sequence_.InBeaconOrder()                   ? reduce(by_time, in_order, between_passes)
                                                             : reduce(by_time, sorted, between_passes);
  trace.stats = stats;
}

double ChartModel::XOfBeacon(std::int64_t n) const {
  if (sequence_.Axis() == ChartXAxis::kBeaconNumber) return static_cast<double>(n);
  if (sequence_.Axis() == ChartXAxis::kReceptionTime) {
    const std::optional<ReceptionTime> received = store_->Received(n);
    return received ? static_cast<double>(std::chrono::floor<std::chrono::seconds>(*received).time_since_epoch().count())
                    : std::numeric_limits<double>::quiet_NaN();
  }
  const BeaconFrame* frame = store_->Frame(n);
  return frame ? static_cast<double>(DecodeFcpuTime(*frame)) : 0;
}

double ChartModel::ValueAt(const ChartTraceData& trace, std::int64_t n) const {
  if (n >= 1 && n <= static_cast<std::int64_t>(trace.values.size())) return trace.values[static_cast<std::size_t>(n - 1)];
  const BeaconFrame* frame = store_->Frame(n);
  return frame && trace.decode ? trace.decode(*frame) : kNoValue;
}

void ChartModel::ExtendValues(ChartTraceData& trace) const {
  const auto count = static_cast<std::size_t>(std::max<std::int64_t>(0, plotted_count_));
  const std::size_t first = trace.values.size();
  if (first >= count) return;
  trace.values.resize(count);
  // The end of a long load charts every beacon while the window waits: the cores share the
  // decoding. Each part writes its own values and reads the store, which nothing changes meanwhile.
  ParallelFor(first, count, kValuesPerThread, [this, &trace](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      const BeaconFrame* frame = store_->Frame(static_cast<std::int64_t>(i) + 1);
      trace.values[i] = frame && trace.decode ? trace.decode(*frame) : kNoValue;
    }
  });
}

void ChartModel::UpdateStatisticsLine() {
  if (!main_.channel || plotted_count_ <= 0) {
    statistics_line_.clear();
  } else if (sequence_.Size() == 0 && sequence_.LeftOut() > 0) {
    statistics_line_ = QStringLiteral("No beacon has a reception time: nothing to chart over it");
    return;
  } else if (overlay_.channel) {
    statistics_line_ = StatisticsText(main_.stats, formats_, ChannelUnit(main_.channel), ChannelCaption(main_.channel)) +
                       QStringLiteral("   |   ") +
                       StatisticsText(overlay_.stats, formats_, ChannelUnit(overlay_.channel), ChannelCaption(overlay_.channel));
  } else {
    statistics_line_ = StatisticsText(main_.stats, formats_, ChannelUnit(main_.channel));
  }
  if (!statistics_line_.isEmpty() && sequence_.LeftOut() > 0) {
    statistics_line_ += QStringLiteral("   (%1 without a reception time left out)").arg(sequence_.LeftOut());
  }
}

std::int64_t ChartModel::BeaconNear(double x, double reach, double limit, const PointDistance& distance) const {
  if (plotted_count_ <= 0 || !main_.channel) return 0;
  const std::int64_t first = sequence_.FirstAtOrAfter(x - reach);
  const std::int64_t last = sequence_.LastAtOrBefore(x + reach);
  // Many beacons can share one pixel column: the nearest on screen is the one meant.
  std::int64_t best = 0;
  double best_distance = limit;
  for (std::int64_t i = first; i <= last; ++i) {
    const std::int64_t n = sequence_.BeaconAt(i);
    for (const ChartTraceData* trace : {&main_, &overlay_}) {
      if (!trace->channel) continue;
      const double value = ValueAt(*trace, n);
      if (!HasValue(value)) continue;
      const double d = distance(sequence_.XAt(i), value, *trace);
      if (d <= best_distance) {
        best_distance = d;
        best = n;
      }
    }
  }
  return best;
}

}  // namespace qib2::ui
