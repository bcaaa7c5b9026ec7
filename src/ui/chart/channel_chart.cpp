#include "ui/chart/channel_chart.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QMetaMethod>
#include <QToolTip>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "beacon/channel_table.h"
#include "ui/chart/chart_channel_texts.h"
#include "ui/chart/chart_growth.h"
#include "ui/chart/chart_mapping.h"
#include "ui/chart/chart_marker.h"
#include "ui/chart/chart_ticks.h"
#include "ui/chart/chart_trace.h"
#include "ui/window_style.h"

namespace qib2::ui {
namespace {

constexpr double kHoverRadius = 6.0;  // pixels
constexpr double kClickRadius = 8.0;
// Up to this many points each one gets a dot, so a single beacon still shows.
constexpr qsizetype kMarkedPointLimit = 60;
// Room a label of the x axis needs, in pixels, by axis.
constexpr double kBeaconLabelPixels = 90;
constexpr double kTimeLabelPixels = 150;
// Fewer new values than this are decoded on the window's thread alone: a thread costs more than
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

// On the time axis the line breaks where beacons are further apart than this: a beacon comes every
// few seconds while the satellite is in view, and the next pass is an orbit (an hour and a half) away.
constexpr std::int32_t kPassGapSeconds = 600;

const QColor kMainColour(32, 96, 176);
const QColor kOverlayColour(214, 100, 20);

bool Chartable(int k) { return k >= kFirstValueChannel && k <= kChannelCount; }

}  // namespace

ChannelChart::ChannelChart(const BeaconStore& store, const TextFormats& formats, QWidget* parent)
    : QChartView(parent),
      store_(&store),
      formats_(formats),
      x_axis_(new QCategoryAxis),
      gestures_(viewport(), *this),
      menu_(BuildChartMenu(this)),
      choose_channel_(ChooseChannel),
      choose_save_(ChooseSaveFile) {
  auto* chart = new QChart;
  chart->legend()->hide();
  chart->legend()->setAlignment(Qt::AlignBottom);
  chart->legend()->setFont(UiFont(8));
  chart->setMargins(QMargins(2, 0, 8, 2));
  chart->setBackgroundRoundness(0);
  chart->setTitleFont(UiFont(8));
  chart->addAxis(x_axis_, Qt::AlignBottom);
  x_axis_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  x_axis_->setLabelsFont(UiFont(7.5));
  AddTrace(chart, main_, kMainColour, Qt::AlignLeft);
  AddTrace(chart, overlay_, kOverlayColour, Qt::AlignRight);
  overlay_.y_axis->hide();
  marker_ = new ChartMarker(chart, x_axis_, main_.y_axis);
  // The view made a chart of its own; setChart hands that one back instead of deleting it.
  QChart* const default_chart = this->chart();
  setChart(chart);
  delete default_chart;
  // The items are laid out on the chart's own plot area, which moves with the axes' labels.
  connect(chart, &QChart::plotAreaChanged, this, [this] {
    main_.item->Relayout();
    overlay_.item->Relayout();
    marker_->Relayout();
  });
  setRenderHint(QPainter::Antialiasing);
  setFocusPolicy(Qt::ClickFocus);
  ConnectMenu();
  Redraw();
}

ChannelChart::~ChannelChart() = default;

void ChannelChart::AddTrace(QChart* target, Trace& trace, const QColor& colour, Qt::Alignment side) {
  trace.series = new QLineSeries;
  trace.series->setColor(colour);
  target->addSeries(trace.series);
  trace.y_axis = new QValueAxis;
  trace.y_axis->setLabelFormat(QStringLiteral("%.4g"));
  trace.y_axis->setTickType(QValueAxis::TicksDynamic);
  trace.y_axis->setTickAnchor(0);
  trace.y_axis->setLabelsFont(UiFont(7.5));
  target->addAxis(trace.y_axis, side);
  trace.series->attachAxis(x_axis_);
  trace.series->attachAxis(trace.y_axis);
  trace.item = new ChartTrace(target, x_axis_, trace.y_axis, colour);
}

void ChannelChart::SetStore(const BeaconStore& store) {
  store_ = &store;
  plotted_count_ = 0;
  main_.values.clear();
  overlay_.values.clear();
  zoom_.reset();
  marked_ = 0;
  sequence_.Build(*store_, 0, sequence_.Axis());
  Redraw();
}

void ChannelChart::Plot(int k) {
  if (!Chartable(k)) return;
  main_.channel = k;
  main_.decode = ChannelDecoderFor(k);
  main_.series->setName(ChannelName(k));
  // Another channel of the same beacons keeps the zoom, for comparing them; other beacons (a new
  // load, or more of a running one) are shown whole.
  if (store_->BeaconCount() != plotted_count_) zoom_.reset();
  plotted_count_ = store_->BeaconCount();
  // A Plot may follow a new load of the same store: neither channel's values are kept.
  main_.values.clear();
  overlay_.values.clear();
  sequence_.Build(*store_, plotted_count_, sequence_.Axis());
  Redraw();
}

void ChannelChart::SetOverlay(int k) {
  overlay_.channel = Chartable(k) ? k : 0;
  overlay_.decode = overlay_.channel ? ChannelDecoderFor(k) : nullptr;
  overlay_.values.clear();
  overlay_.stats = {};
  if (overlay_.channel) overlay_.series->setName(ChannelName(k));
  overlay_.item->SetRuns({}, 0);
  overlay_.y_axis->setVisible(overlay_.channel != 0);
  UpdateLegend();
  Redraw(true);
}

void ChannelChart::SetXAxis(ChartXAxis axis) {
  if (axis == sequence_.Axis()) return;
  // The same beacons stay in view.
  std::optional<std::pair<std::int64_t, std::int64_t>> beacons;
  if (zoom_ && first_visible_ <= last_visible_) {
    beacons = {sequence_.BeaconAt(first_visible_), sequence_.BeaconAt(last_visible_)};
  }
  sequence_.Build(*store_, plotted_count_, axis);
  zoom_.reset();
  if (beacons) {
    const double a = XOfBeacon(beacons->first);
    const double b = XOfBeacon(beacons->second);
    ZoomTo(std::min(a, b), std::max(a, b));
  } else {
    Redraw();
  }
  menu_.axis_beacon->setChecked(axis == ChartXAxis::kBeaconNumber);
  menu_.axis_time->setChecked(axis == ChartXAxis::kFcpuTime);
}

void ChannelChart::SetMarker(std::int64_t n) {
  marked_ = n;
  PlaceMarker();
}

bool ChannelChart::MarkerShown() const { return marker_->IsShown(); }

void ChannelChart::Grow() {
  const std::int64_t before = plotted_count_;
  const std::int64_t count = store_->BeaconCount();
  if (count <= before) return;
  plotted_count_ = count;
  sequence_.Build(*store_, count, sequence_.Axis());
  const int columns = static_cast<int>(chart()->plotArea().width());
  // No more beacons than pixel columns: the reduction keeps every point, and the new ones join
  // the line as they are. A time axis may sort a new beacon in among the old ones.
  if (before == 0 || zoom_ || sequence_.Axis() != ChartXAxis::kBeaconNumber || count > columns) {
    Redraw();
    return;
  }
  std::tie(visible_low_, visible_high_) = DataExtent();
  first_visible_ = 0;
  last_visible_ = count - 1;
  for (Trace* trace : {&main_, &overlay_}) {
    if (!trace->channel) continue;
    // The statistics go on from the earlier beacons' in beacon order, as one pass over all would.
    const ReducedRuns added = ColumnReduction(columns).ReduceRuns(
        before, count - 1, [this](std::int64_t i) { return sequence_.XAt(i); }, [](std::int64_t) { return 0; },
        [&](std::int64_t i) { return ValueAt(*trace, sequence_.BeaconAt(i)); }, trace->stats);
    trace->item->SetRuns(JoinRuns(trace->item->Runs(), added), kMarkedPointLimit);
  }
  SetXTicks();
  SetYRange(main_);
  if (overlay_.channel) SetYRange(overlay_);
  main_.item->Relayout();
  overlay_.item->Relayout();
  PlaceMarker();
  UpdateStatisticsLine();
}

std::pair<double, double> ChannelChart::DataExtent() const {
  const std::int64_t size = sequence_.Size();
  if (size == 0) return {0, 2};
  const double low = sequence_.XAt(0);
  const double high = sequence_.XAt(size - 1);
  if (high > low) return {low, high};
  // One beacon (or one second) stands in the middle.
  return {low - 1, high + 1};
}

void ChannelChart::ZoomTo(double low, double high) {
  if (!(high >= low) || !std::isfinite(low) || !std::isfinite(high)) return;
  if (high - low < kMinimumSpan) {
    const double middle = (low + high) / 2;
    low = middle - kMinimumSpan / 2;
    high = middle + kMinimumSpan / 2;
  }
  // Asked for by the user, a range beyond either end slides back inside, keeping its width.
  const auto [data_low, data_high] = DataExtent();
  zoom_ = SlidInside(low, high, data_low, data_high);
  Redraw();
}

void ChannelChart::KeepZoomInside() {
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

void ChannelChart::ResetZoom() {
  zoom_.reset();
  Redraw();
}

void ChannelChart::Redraw(bool overlay_only) {
  // The beacons charted may have changed under the zoom (another load of the same count).
  KeepZoomInside();
  std::tie(visible_low_, visible_high_) = zoom_ ? *zoom_ : DataExtent();
  first_visible_ = sequence_.FirstAtOrAfter(visible_low_);
  last_visible_ = sequence_.LastAtOrBefore(visible_high_);

  const int plot_width = static_cast<int>(chart()->plotArea().width());
  const int columns = plot_width > 0 ? plot_width : width();
  for (Trace* trace : {&main_, &overlay_}) {
    if (overlay_only && trace == &main_) continue;
    if (trace->channel && plotted_count_ > 0) {
      ExtendValues(*trace);
      ReduceTrace(*trace, columns);
    } else {
      trace->stats = {};
      trace->item->SetRuns({}, 0);
    }
  }
  // Every change of an axis lays out the chart there and then: the x axis first, each y axis
  // once, the lines after them.
  SetXTicks();
  if (!overlay_only) SetYRange(main_);
  if (overlay_.channel) SetYRange(overlay_);
  main_.item->Relayout();
  overlay_.item->Relayout();
  PlaceMarker();
  UpdateStatisticsLine();
}

namespace {

// The thinned points of positions first..last of a sequence of `size`, with the beacons just
// outside the range, which carry the line on to the plot's edges. Instantiated for each walk of
// the beacons, so that the million calls of a long load's zoom step are inlined.
template <typename XAt, typename ValueAt, typename BreakBefore>
ReducedRuns ReduceVisible(int columns, std::int64_t first, std::int64_t last, std::int64_t size, double low,
                          double high, const XAt& x_at, const ValueAt& value_at, const BreakBefore& break_before,
                          ValueStatistics& stats) {
  const double scale = columns / (high - low);
  const std::int64_t last_column = columns - 1;
  // Inside the range x is never below `low`: the cast rounds down as floor would, without the
  // library call.
  const auto column_of = [&](std::int64_t i) {
    return std::min(last_column, static_cast<std::int64_t>(std::max(0.0, (x_at(i) - low) * scale)));
  };
  const ReducedRuns inside =
      ColumnReduction(columns).ReduceRuns(first, last, x_at, column_of, value_at, stats, break_before);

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
  runs.missing_before_first = offset == 0 && inside.missing_before_first;
  runs.missing_after_last = runs.points.size() == offset + inside.points.size() && inside.missing_after_last;
  return runs;
}

}  // namespace

void ChannelChart::ReduceTrace(Trace& trace, int columns) {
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
    return ReduceVisible(columns, first_visible_, last_visible_, sequence_.Size(), visible_low_, visible_high_, x_at,
                         value_at, break_before, stats);
  };
  ReducedRuns runs = sequence_.Axis() == ChartXAxis::kBeaconNumber ? reduce(by_number, in_order, joined)
                     : sequence_.InBeaconOrder() ? reduce(by_time, in_order, between_passes)
                                                 : reduce(by_time, sorted, between_passes);
  trace.stats = stats;
  trace.item->SetRuns(std::move(runs), kMarkedPointLimit);
}

void ChannelChart::SetXTicks() {
  const double plot_width = std::max(100.0, chart()->plotArea().width());
  const bool time = sequence_.Axis() == ChartXAxis::kFcpuTime;
  const int max_ticks = std::max(2, static_cast<int>(plot_width / (time ? kTimeLabelPixels : kBeaconLabelPixels)));
  // Each change of the axis lays the chart out again: labels that would come out the same stay.
  const std::tuple made_for{visible_low_, visible_high_, sequence_.Axis(), plot_width};
  if (made_for == ticks_made_for_) return;
  ticks_made_for_ = made_for;
  const std::vector<AxisTick> ticks = time ? TimeTicks(visible_low_, visible_high_, max_ticks, formats_)
                                           : BeaconNumberTicks(visible_low_, visible_high_, max_ticks);
  for (const QString& label : x_axis_->categoriesLabels()) x_axis_->remove(label);
  x_axis_->setRange(visible_low_, visible_high_);
  x_axis_->setStartValue(visible_low_);
  for (const AxisTick& tick : ticks) x_axis_->append(tick.label, tick.value);
}

void ChannelChart::SetYRange(const Trace& trace) {
  const ValueStatistics& stats = trace.stats;
  double low = 0;
  double high = 1;
  if (stats.count > 0) {
    const double span = stats.high - stats.low;
    const double margin = span > 0 ? span * 0.05 : std::max(1.0, std::fabs(stats.low) * 0.05);
    low = stats.low - margin;
    high = stats.high + margin;
  }
  // Ticks at whole multiples of the step from 0, so that 0 is labelled "0" and not a rounding
  // residue such as 1.388e-17. The axis lays out its ticks on every change: a wide range must
  // never meet a narrow step on the way, or it lays out thousands of labels for a moment.
  const double step = NiceStep((high - low) / 5);
  QValueAxis* axis = trace.y_axis;
  axis->setTickInterval(std::max(step, axis->tickInterval()));
  axis->setRange(std::floor(low / step) * step, std::ceil(high / step) * step);
  axis->setTickInterval(step);
}

double ChannelChart::XOfBeacon(std::int64_t n) const {
  if (sequence_.Axis() == ChartXAxis::kBeaconNumber) return static_cast<double>(n);
  const BeaconFrame* frame = store_->Frame(n);
  return frame ? static_cast<double>(DecodeFcpuTime(*frame)) : 0;
}

double ChannelChart::ValueAt(const Trace& trace, std::int64_t n) const {
  if (n >= 1 && n <= static_cast<std::int64_t>(trace.values.size())) return trace.values[static_cast<std::size_t>(n - 1)];
  const BeaconFrame* frame = store_->Frame(n);
  return frame && trace.decode ? trace.decode(*frame) : kNoValue;
}

void ChannelChart::ExtendValues(Trace& trace) const {
  const auto count = static_cast<std::size_t>(std::max<std::int64_t>(0, plotted_count_));
  const std::size_t first = trace.values.size();
  if (first >= count) return;
  trace.values.resize(count);
  const auto decode_part = [this, &trace](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      const BeaconFrame* frame = store_->Frame(static_cast<std::int64_t>(i) + 1);
      trace.values[i] = frame && trace.decode ? trace.decode(*frame) : kNoValue;
    }
  };
  // The end of a long load charts every beacon while the window waits: the cores share the
  // decoding. Each part writes its own values and reads the store, which nothing changes meanwhile.
  const std::size_t parts = std::clamp<std::size_t>((count - first) / kValuesPerThread, 1,
                                                    std::max(1U, std::thread::hardware_concurrency()));
  std::vector<std::thread> helpers;
  const std::size_t step = (count - first + parts - 1) / parts;
  for (std::size_t from = first + step; from < count; from += step) {
    helpers.emplace_back(decode_part, from, std::min(count, from + step));
  }
  decode_part(first, std::min(count, first + step));
  for (std::thread& helper : helpers) helper.join();
}

void ChannelChart::PlaceMarker() {
  if (marked_ < 1 || marked_ > plotted_count_ || !main_.channel) {
    marker_->Place(std::nullopt, std::nullopt);
    return;
  }
  const double value = ValueAt(main_, marked_);
  marker_->Place(XOfBeacon(marked_), HasValue(value) ? std::optional(value) : std::nullopt);
}

void ChannelChart::UpdateLegend() {
  QLegend* legend = chart()->legend();
  legend->setVisible(overlay_.channel != 0);
  for (QLegendMarker* marker : legend->markers(overlay_.series)) marker->setVisible(overlay_.channel != 0);
  const QColor plain = palette().color(QPalette::WindowText);
  main_.y_axis->setLabelsColor(overlay_.channel ? kMainColour : plain);
  overlay_.y_axis->setLabelsColor(kOverlayColour);
}

void ChannelChart::UpdateStatisticsLine() {
  QString line;
  if (main_.channel && plotted_count_ > 0) {
    if (overlay_.channel) {
      line = StatisticsText(main_.stats, formats_, ChannelUnit(main_.channel), ChannelCaption(main_.channel)) +
             QStringLiteral("   |   ") +
             StatisticsText(overlay_.stats, formats_, ChannelUnit(overlay_.channel), ChannelCaption(overlay_.channel));
    } else {
      line = StatisticsText(main_.stats, formats_, ChannelUnit(main_.channel));
    }
  }
  if (line == statistics_line_) return;
  statistics_line_ = line;
  chart()->setTitle(line);
  emit StatisticsChanged(line);
}

QList<QPointF> ChannelChart::Points() const { return main_.item->Runs().points; }

QList<QList<QPointF>> ChannelChart::Runs() const { return main_.item->RunPoints(); }

QList<QList<QPointF>> ChannelChart::OverlayRuns() const { return overlay_.item->RunPoints(); }

QRectF ChannelChart::PlotRect() const {
  const QRectF area = chart()->plotArea();
  return QRectF(mapFromScene(chart()->mapToScene(area.topLeft())),
                mapFromScene(chart()->mapToScene(area.bottomRight())));
}

std::int64_t ChannelChart::BeaconAt(QPoint pos, double radius) const {
  if (plotted_count_ <= 0 || !main_.channel) return 0;
  const QRectF area = chart()->plotArea();
  const QPointF at = chart()->mapFromScene(mapToScene(pos));
  if (!area.adjusted(-radius, -radius, radius, radius).contains(at)) return 0;
  const double x_span = x_axis_->max() - x_axis_->min();
  if (!(x_span > 0) || !(area.width() > 0)) return 0;
  const double x_value = UnmapX(at.x(), area, *x_axis_);
  const double reach = radius * x_span / area.width();
  const std::int64_t first = sequence_.FirstAtOrAfter(x_value - reach);
  const std::int64_t last = sequence_.LastAtOrBefore(x_value + reach);

  // Many beacons can share one pixel column: the nearest on screen is the one meant.
  std::int64_t best = 0;
  double best_distance = radius * radius;
  for (std::int64_t i = first; i <= last; ++i) {
    const std::int64_t n = sequence_.BeaconAt(i);
    const double dx = MapX(sequence_.XAt(i), area, *x_axis_) - at.x();
    for (const Trace* trace : {&main_, &overlay_}) {
      if (!trace->channel) continue;
      const double value = ValueAt(*trace, n);
      if (!HasValue(value)) continue;
      const double dy = MapY(value, area, *trace->y_axis) - at.y();
      const double distance = dx * dx + dy * dy;
      if (distance <= best_distance) {
        best_distance = distance;
        best = n;
      }
    }
  }
  return best;
}

QString ChannelChart::PointTextAt(QPoint pos) const {
  // Which of the two lines the point is on decides the channel named.
  const std::int64_t n = BeaconAt(pos, kHoverRadius);
  BeaconRecord record;
  if (n == 0 || !store_->Record(n, record)) return {};
  int channel = main_.channel;
  if (overlay_.channel) {
    const QRectF area = chart()->plotArea();
    const double y = chart()->mapFromScene(mapToScene(pos)).y();
    const auto distance = [&](const Trace& trace) {
      const double v = ValueAt(trace, n);
      return HasValue(v) ? std::fabs(MapY(v, area, *trace.y_axis) - y) : 1e300;
    };
    if (distance(overlay_) < distance(main_)) channel = overlay_.channel;
  }
  return QStringLiteral("#%1: %2").arg(n).arg(QString::fromStdString(formats_.ChannelText(record, channel)));
}

void ChannelChart::ZoomToPixels(double from_x, double to_x) {
  const QRectF plot = PlotRect();
  const QRectF area = chart()->plotArea();
  const auto value = [&](double px) { return UnmapX(area.left() + (px - plot.left()) * area.width() / plot.width(), area, *x_axis_); };
  ZoomTo(value(from_x), value(to_x));
}

void ChannelChart::ZoomAroundPixel(double x, double factor) {
  const QRectF plot = PlotRect();
  if (!(plot.width() > 0)) return;
  const double anchor = visible_low_ + (std::clamp(x, plot.left(), plot.right()) - plot.left()) *
                                           (visible_high_ - visible_low_) / plot.width();
  ZoomTo(anchor - (anchor - visible_low_) * factor, anchor + (visible_high_ - anchor) * factor);
}

void ChannelChart::PanPixels(double dx) {
  const QRectF plot = PlotRect();
  if (!zoom_ || !(plot.width() > 0)) return;
  const double shift = -dx * (visible_high_ - visible_low_) / plot.width();
  ZoomTo(visible_low_ + shift, visible_high_ + shift);
}

void ChannelChart::ClickAt(QPoint pos) {
  if (const std::int64_t n = BeaconAt(pos, kClickRadius); n > 0) emit BeaconClicked(n);
}

bool ChannelChart::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    const QString point = PointTextAt(help->pos());
    QToolTip::showText(help->globalPos(), point.isEmpty() ? toolTip() : point, viewport());
    return true;
  }
  return QChartView::viewportEvent(event);
}

void ChannelChart::mousePressEvent(QMouseEvent* event) {
  if (!gestures_.Press(*event)) QChartView::mousePressEvent(event);
}

void ChannelChart::mouseMoveEvent(QMouseEvent* event) {
  if (!gestures_.Move(*event)) QChartView::mouseMoveEvent(event);
}

void ChannelChart::mouseReleaseEvent(QMouseEvent* event) {
  if (!gestures_.Release(*event)) QChartView::mouseReleaseEvent(event);
}

void ChannelChart::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!gestures_.DoubleClick(*event)) QChartView::mouseDoubleClickEvent(event);
}

void ChannelChart::wheelEvent(QWheelEvent* event) {
  if (gestures_.Wheel(*event)) {
    event->accept();
    return;
  }
  QChartView::wheelEvent(event);
}

void ChannelChart::keyPressEvent(QKeyEvent* event) {
  if (!gestures_.Key(*event)) QChartView::keyPressEvent(event);
}

void ChannelChart::contextMenuEvent(QContextMenuEvent* event) {
  menu_.remove_overlay->setEnabled(overlay_.channel != 0);
  menu_.reset_zoom->setEnabled(IsZoomed());
  menu_.export_csv->setEnabled(main_.channel != 0 && plotted_count_ > 0);
  menu_.menu->popup(event->globalPos());
  event->accept();
}

void ChannelChart::ConnectMenu() {
  connect(menu_.pick_channel, &QAction::triggered, this, &ChannelChart::PickChannel);
  connect(menu_.overlay_channel, &QAction::triggered, this, &ChannelChart::PickOverlay);
  connect(menu_.remove_overlay, &QAction::triggered, this, [this] { SetOverlay(0); });
  connect(menu_.axis_beacon, &QAction::triggered, this, [this] { SetXAxis(ChartXAxis::kBeaconNumber); });
  connect(menu_.axis_time, &QAction::triggered, this, [this] { SetXAxis(ChartXAxis::kFcpuTime); });
  connect(menu_.reset_zoom, &QAction::triggered, this, &ChannelChart::ResetZoom);
  connect(menu_.export_image, &QAction::triggered, this, &ChannelChart::ChooseAndExportImage);
  connect(menu_.export_csv, &QAction::triggered, this, &ChannelChart::ChooseAndExportCsv);
}

void ChannelChart::PickChannel() {
  const int k = choose_channel_ ? choose_channel_(this, QStringLiteral("Chart Channel"), main_.channel) : 0;
  if (!Chartable(k)) return;
  // The window charts a picked channel as it charts a clicked radio button: caption, highlight
  // and chart together.
  if (isSignalConnected(QMetaMethod::fromSignal(&ChannelChart::ChannelPicked))) {
    emit ChannelPicked(k);
  } else {
    Plot(k);
  }
}

void ChannelChart::PickOverlay() {
  const int k = choose_channel_ ? choose_channel_(this, QStringLiteral("Overlay Channel"), overlay_.channel) : 0;
  if (Chartable(k)) SetOverlay(k);
}

void ChannelChart::ChooseAndExportImage() {
  const QString path = choose_save_ ? choose_save_(this, QStringLiteral("Export Picture"), kImageFilters) : QString();
  if (!path.isEmpty()) Report(ExportImage(path));
}

void ChannelChart::ChooseAndExportCsv() {
  const QString path = choose_save_ ? choose_save_(this, QStringLiteral("Export Shown Values"), kCsvFilters) : QString();
  if (!path.isEmpty()) Report(ExportCsv(path));
}

WriteOutcome ChannelChart::ExportImage(const QString& path) { return WriteChartImage(*this, path); }

WriteOutcome ChannelChart::ExportCsv(const QString& path) {
  std::vector<int> channels;
  if (main_.channel) channels.push_back(main_.channel);
  if (overlay_.channel) channels.push_back(overlay_.channel);
  const std::string csv = ChartValuesCsv(*store_, sequence_, first_visible_, last_visible_, channels, formats_);
  return WriteWholeFile(path, csv);
}

void ChannelChart::Report(const WriteOutcome& outcome) {
  emit Reported(outcome.written ? outcome.path + QStringLiteral(" written")
                                : outcome.path + QStringLiteral(" not written: ") + outcome.error);
}

}  // namespace qib2::ui
