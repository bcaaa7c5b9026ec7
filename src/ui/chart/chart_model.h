#pragma once
// What the chart shows, without drawing it: the channel (and an overlay) over the beacons of a
// store, decoded once per Plot, the order the x axis walks them in, the zoom and the visible
// range, the visible range thinned to one stretch of points per pixel column, the statistics of
// what is visible and which beacon stands at a place on the x axis. Every change ends in
// Changed; the view that draws it (ChannelChart) observes that and redraws.

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "beacon/decode.h"
#include "store/beacon_store.h"
#include "store/huge_pages.h"
#include "texts/text_formats.h"
#include "ui/chart/chart_sequence.h"
#include "ui/chart/chart_statistics.h"
#include "ui/chart/column_reduction.h"

namespace qib2::ui {

// One charted channel: the main one or the overlay.
struct ChartTraceData {
  int channel = 0;
  ChannelDecoder decode = nullptr;
  // The channel of beacons 1..values.size(), decoded once per Plot: every zoom or pan step
  // thins the visible range anew, and reading a million values from here takes a few
  // milliseconds where decoding them from the frames takes tens.
  std::vector<double, HugePageAllocator<double>> values;
  ReducedRuns runs;
  ValueStatistics stats;
};

class ChartModel : public QObject {
  Q_OBJECT

 public:
  enum class Change : std::uint8_t {
    kWhole,    // range, lines, statistics: everything may differ
    kOverlay,  // only the overlay's line and axis; the charted channel's stay as they are
    kMarker,   // only the marked beacon
  };
  Q_ENUM(Change)
  // How many pixel columns the visible range is thinned to, asked before each thinning.
  using ColumnCount = std::function<int()>;

  ChartModel(const BeaconStore& store, const TextFormats& formats, ColumnCount columns);

  // Charts from `store` from now on. Nothing of the earlier store is read again: the chart is
  // empty, unzoomed and unmarked until the next Plot.
  void SetStore(const BeaconStore& store);
  // Channel k = 4..148 of records 1..BeaconCount, replacing every earlier point; the overlay and
  // the x axis stay, and so does the zoom while the count is the same. Other k change nothing.
  void Plot(int k);
  // Channel k = 4..148 on an axis of its own as well; 0 (or any other k) removes it.
  void SetOverlay(int k);
  void SetXAxis(ChartXAxis axis);
  // The beacon shown elsewhere; 0 for none. While zoomed, a beacon outside the visible range
  // pans the range until it stands at the nearer edge.
  void SetMarker(std::int64_t n);
  // Beacons were added to the store since the last Plot (a live reception): the model takes
  // them in and keeps its channels, axis and zoom. While every beacon is a point of its own,
  // only the new beacons are decoded and their points added; otherwise the visible range is
  // thinned anew.
  void Grow();

  // The visible x range, in beacon numbers or FCPU seconds; clamped to the beacons charted and
  // never narrower than kMinimumSpan. The whole range is no zoom.
  void ZoomTo(double low, double high);
  void ResetZoom();
  bool IsZoomed() const { return zoom_.has_value(); }
  std::pair<double, double> VisibleRange() const { return {visible_low_, visible_high_}; }
  // The x range of every beacon charted.
  std::pair<double, double> DataExtent() const;

  const ChartTraceData& Main() const { return main_; }
  const ChartTraceData& Overlay() const { return overlay_; }
  const ChartSequence& Sequence() const { return sequence_; }
  const BeaconStore& Store() const { return *store_; }
  std::int64_t PlottedCount() const { return plotted_count_; }
  ChartXAxis XAxis() const { return sequence_.Axis(); }
  std::int64_t MarkedBeacon() const { return marked_; }
  // Sequence positions of the first and last visible beacon (last < first when none is).
  std::int64_t FirstVisible() const { return first_visible_; }
  std::int64_t LastVisible() const { return last_visible_; }
  // "n 120   min ..." of the visible values, with the channels' captions beside an overlay;
  // empty while nothing is charted.
  const QString& StatisticsLine() const { return statistics_line_; }

  // Beacon n's x value (NaN where it has no place on the axis), and its value of the trace's
  // channel (kNoValue when it has none).
  double XOfBeacon(std::int64_t n) const;
  double ValueAt(const ChartTraceData& trace, std::int64_t n) const;
  // The beacon within `reach` of x (axis units) whose point `distance` finds nearest, and no
  // further than `limit`; 0 when there is none. distance(point_x, value, trace) measures to the
  // point of a beacon of either charted channel, in whatever units the caller draws in.
  using PointDistance = std::function<double(double point_x, double value, const ChartTraceData& trace)>;
  std::int64_t BeaconNear(double x, double reach, double limit, const PointDistance& distance) const;

  static constexpr double kMinimumSpan = 4;
  // On the time axis the line breaks where beacons are further apart than this: a beacon comes
  // every few seconds while the satellite is in view, and the next pass is an orbit (an hour and
  // a half) away.
  static constexpr std::int32_t kPassGapSeconds = 600;

 signals:
  void Changed(ChartModel::Change change);
  // Which channels are charted changed (their names, the overlay's axis and legend).
  void ChannelsChanged();

 private:
  // Thins the visible range anew and updates the statistics; with only the overlay changed, the
  // charted channel's points stay as they are.
  void Update(bool overlay_only = false);
  void ReduceTrace(ChartTraceData& trace, int columns);
  void UpdateStatisticsLine();
  // Clamps the zoom to DataExtent, or drops it when it would show every beacon or none.
  void KeepZoomInside();
  // Decodes the beacons counted since the trace's values were last read.
  void ExtendValues(ChartTraceData& trace) const;

  const BeaconStore* store_;
  const TextFormats& formats_;
  ColumnCount columns_;
  ChartTraceData main_;
  ChartTraceData overlay_;
  ChartSequence sequence_;
  std::int64_t plotted_count_ = 0;
  std::optional<std::pair<double, double>> zoom_;
  double visible_low_ = 0;
  double visible_high_ = 2;
  std::int64_t first_visible_ = 0;  // sequence positions
  std::int64_t last_visible_ = -1;
  std::int64_t marked_ = 0;
  QString statistics_line_;
};

}  // namespace qib2::ui
