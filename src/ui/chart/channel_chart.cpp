#include "ui/chart/channel_chart.h"

#include <QContextMenuEvent>
#include <QFileInfo>
#include <QGraphicsLayout>
#include <QHelpEvent>
#include <QMenu>
#include <QToolTip>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <cmath>
#include <vector>

#include "beacon/channel_table.h"
#include "ui/beacon_navigator.h"
#include "ui/chart/chart_channel_texts.h"
#include "ui/chart/chart_limit_lines.h"
#include "ui/chart/chart_mapping.h"
#include "ui/chart/chart_marker.h"
#include "ui/chart/chart_ticks.h"
#include "ui/chart/chart_trace.h"
#include "ui/chart/chart_value_range.h"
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

const QColor kMainColour(32, 96, 176);
const QColor kOverlayColour(214, 100, 20);

bool Chartable(int k) { return k >= kFirstValueChannel && k <= kChannelCount; }

}  // namespace

ChannelChart::ChannelChart(const BeaconStore& store, const TextFormats& formats, QWidget* parent)
    : QChartView(parent),
      formats_(formats),
      model_(store, formats, [this] { return Columns(); }),
      x_axis_(new QCategoryAxis),
      gestures_(viewport(), *this),
      menu_(BuildChartMenu(this)),
      choose_channel_(ChooseChannel),
      choose_save_(ChooseSaveFile),
      choose_size_(ChoosePictureSize) {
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
  AddTrace(chart, main_, kMainColour, Qt::AlignLeft, true);
  AddTrace(chart, overlay_, kOverlayColour, Qt::AlignRight, false);
  overlay_.y_axis->hide();
  marker_ = new ChartMarker(chart, x_axis_, main_.y_axis);
  cursor_marker_ = new ChartMarker(chart, x_axis_, main_.y_axis, ChartMarker::Kind::kCursor);
  limit_lines_ = new ChartLimitLines(chart, x_axis_, main_.y_axis);
  // The view made a chart of its own; setChart hands that one back instead of deleting it.
  QChart* const default_chart = this->chart();
  setChart(chart);
  delete default_chart;
  // The items are laid out on the chart's own plot area, which moves with the axes' labels.
  connect(chart, &QChart::plotAreaChanged, this, [this] {
    main_.item->Relayout();
    overlay_.item->Relayout();
    marker_->Relayout();
    cursor_marker_->Relayout();
    limit_lines_->Relayout();
  });
  connect(&model_, &ChartModel::Changed, this, &ChannelChart::ShowChange);
  connect(&model_, &ChartModel::ChannelsChanged, this, &ChannelChart::ShowChannels);
  setRenderHint(QPainter::Antialiasing);
  // A stop of the Tab order, framed while it has the focus. A click does not focus it: after a
  // click on a point the arrow keys still step through the beacons, as everywhere in the window.
  setFocusPolicy(Qt::TabFocus);
  setProperty(BeaconNavigator::kOwnKeysProperty, true);

  ConnectMenu();
  Redraw(false);
}

ChannelChart::~ChannelChart() = default;

void ChannelChart::AddTrace(QChart* target, TraceView& trace, const QColor& colour, Qt::Alignment side, bool main) {
  trace.series = new QLineSeries;
  trace.series->setColor(colour);
  target->addSeries(trace.series);
  // Labels of our own at the tick values: the axis's dynamic ticks add steps up and show residues.
  trace.y_axis = new QCategoryAxis;
  trace.y_axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  trace.y_axis->setLabelsFont(UiFont(7.5));
  target->addAxis(trace.y_axis, side);
  trace.series->attachAxis(x_axis_);
  trace.series->attachAxis(trace.y_axis);
  trace.item =
      new ChartTrace(target, x_axis_, trace.y_axis, colour, main ? ChartTrace::Layer::kMain : ChartTrace::Layer::kOverlay);
}

int ChannelChart::Columns() const {
  // Before the first layout the chart has no plot area yet.
  const int plot_width = static_cast<int>(chart()->plotArea().width());
  return plot_width > 0 ? plot_width : width();
}

bool ChannelChart::MarkerShown() const { return marker_->IsShown(); }

void ChannelChart::ShowChange(ChartModel::Change change) {
  switch (change) {
    case ChartModel::Change::kWhole: Redraw(false); break;
    case ChartModel::Change::kOverlay: Redraw(true); break;
    case ChartModel::Change::kMarker: PlaceMarker(); break;
  }
}

void ChannelChart::ShowChannels() {
  const int main_channel = model_.Main().channel;
  const int overlay_channel = model_.Overlay().channel;
  if (main_channel) main_.series->setName(ChannelName(main_channel));
  if (overlay_channel) overlay_.series->setName(ChannelName(overlay_channel));
  overlay_.y_axis->setVisible(overlay_channel != 0);
  UpdateLegend();
}

void ChannelChart::SetLimitsLookup(LimitsLookup lookup) {
  limits_of_ = std::move(lookup);
  Redraw(false);
}

void ChannelChart::Redraw(bool overlay_only) {
  // An overlay gets no limits: its thresholds on the charted channel's scale would mislead.
  const int main_channel = model_.Main().channel;
  const ChannelLimits* limits = main_channel && limits_of_ ? limits_of_(main_channel) : nullptr;
  if (!overlay_only) {
    main_.item->SetRuns(model_.Main().runs, kMarkedPointLimit);
    limit_lines_->SetLimits(limits ? std::optional(*limits) : std::nullopt);
  }
  overlay_.item->SetRuns(model_.Overlay().runs, kMarkedPointLimit);
  // Every change of an axis lays out the chart there and then: the x axis first, each y axis
  // once, the lines after them.
  SetXTicks();
  if (!overlay_only) SetYRange(model_.Main().stats, limits, main_.y_axis);
  if (model_.Overlay().channel) SetYRange(model_.Overlay().stats, nullptr, overlay_.y_axis);
  main_.item->Relayout();
  overlay_.item->Relayout();
  limit_lines_->Relayout();
  PlaceMarker();
  PlaceCursor();
  UpdateStatisticsLine();
  menu_.axis_beacon->setChecked(model_.XAxis() == ChartXAxis::kBeaconNumber);
  menu_.axis_time->setChecked(model_.XAxis() == ChartXAxis::kFcpuTime);
  menu_.axis_reception->setChecked(model_.XAxis() == ChartXAxis::kReceptionTime);
  // The title, the axes and their labels take a change in at the chart's next layout, which Qt
  // posts as an event of its own; the lines take it in at once. Laid out now, the next paint shows
  // them together: a paint in between drew the new line under the old statistics, and the x axis
  // without its labels while the new ones waited for their places.
  if (QGraphicsLayout* layout = chart()->layout()) layout->activate();
}

void ChannelChart::SetXTicks() {
  const auto [low, high] = model_.VisibleRange();
  const ChartXAxis axis = model_.XAxis();
  const double plot_width = std::max(100.0, chart()->plotArea().width());
  const bool time = axis != ChartXAxis::kBeaconNumber;
  const int max_ticks = std::max(2, static_cast<int>(plot_width / (time ? kTimeLabelPixels : kBeaconLabelPixels)));
  // Each change of the axis lays the chart out again: labels that would come out the same stay.
  const std::tuple made_for{low, high, axis, plot_width};
  if (made_for == ticks_made_for_) return;
  ticks_made_for_ = made_for;
  // An axis with no beacon on it has no times to name: labels of its placeholder range would
  // read as seconds after 1970.
  const bool empty = time && model_.Sequence().Size() == 0;
  const std::vector<AxisTick> ticks = empty  ? std::vector<AxisTick>{}
                                      : time ? TimeTicks(low, high, max_ticks, formats_)
                                             : BeaconNumberTicks(low, high, max_ticks);
  for (const QString& label : x_axis_->categoriesLabels()) x_axis_->remove(label);
  x_axis_->setRange(low, high);
  x_axis_->setStartValue(low);
  for (const AxisTick& tick : ticks) x_axis_->append(tick.label, tick.value);
}

void ChannelChart::SetYRange(const ValueStatistics& stats, const ChannelLimits* limits, QCategoryAxis* axis) {
  const auto [low, high] = ValueAxisRange(stats, limits);
  const double step = NiceStep((high - low) / 5);
  for (const QString& label : axis->categoriesLabels()) axis->remove(label);
  axis->setRange(std::floor(low / step) * step, std::ceil(high / step) * step);
  for (const AxisTick& tick : ValueTicks(axis->min(), axis->max(), step, QLocale())) axis->append(tick.label, tick.value);
}

void ChannelChart::PlaceMarker() {
  const std::int64_t marked = model_.MarkedBeacon();
  if (marked < 1 || marked > model_.PlottedCount() || !model_.Main().channel) {
    marker_->Place(std::nullopt, std::nullopt);
    return;
  }
  const double value = model_.ValueAt(model_.Main(), marked);
  const double x = model_.XOfBeacon(marked);
  // A beacon without a reception time has no place on that axis: no marker, rather than one at 0.
  if (!std::isfinite(x)) {
    marker_->Place(std::nullopt, std::nullopt);
    return;
  }
  marker_->Place(x, HasValue(value) ? std::optional(value) : std::nullopt);
}

void ChannelChart::UpdateLegend() {
  const int overlay_channel = model_.Overlay().channel;
  QLegend* legend = chart()->legend();
  legend->setVisible(overlay_channel != 0);
  for (QLegendMarker* marker : legend->markers(overlay_.series)) marker->setVisible(overlay_channel != 0);
  const QColor plain = palette().color(QPalette::WindowText);
  main_.y_axis->setLabelsColor(overlay_channel ? kMainColour : plain);
  overlay_.y_axis->setLabelsColor(kOverlayColour);
}

void ChannelChart::UpdateStatisticsLine() {
  const QString& line = model_.StatisticsLine();
  if (line == statistics_line_) return;
  statistics_line_ = line;
  chart()->setTitle(line);
  emit StatisticsChanged(line);
}

QList<QPointF> ChannelChart::Points() const { return model_.Main().runs.points; }

QList<QList<QPointF>> ChannelChart::Runs() const { return main_.item->RunPoints(); }

QList<QList<QPointF>> ChannelChart::OverlayRuns() const { return overlay_.item->RunPoints(); }

QRectF ChannelChart::PlotRect() const {
  const QRectF area = chart()->plotArea();
  return QRectF(mapFromScene(chart()->mapToScene(area.topLeft())), mapFromScene(chart()->mapToScene(area.bottomRight())));
}

std::int64_t ChannelChart::BeaconAt(QPoint pos, double radius) const {
  if (model_.PlottedCount() <= 0 || !model_.Main().channel) return 0;
  const QRectF area = chart()->plotArea();
  const QPointF at = chart()->mapFromScene(mapToScene(pos));
  if (!area.adjusted(-radius, -radius, radius, radius).contains(at)) return 0;
  const double x_span = x_axis_->max() - x_axis_->min();
  if (!(x_span > 0) || !(area.width() > 0)) return 0;
  const double x_value = UnmapX(at.x(), area, *x_axis_);
  const double reach = radius * x_span / area.width();
  const auto distance = [&](double point_x, double value, const ChartTraceData& trace) {
    const QValueAxis& y_axis = *(&trace == &model_.Main() ? main_.y_axis : overlay_.y_axis);
    const double dx = MapX(point_x, area, *x_axis_) - at.x();
    const double dy = MapY(value, area, y_axis) - at.y();
    return dx * dx + dy * dy;
  };
  return model_.BeaconNear(x_value, reach, radius * radius, distance);
}

QString ChannelChart::PointTextAt(QPoint pos) const {
  // Which of the two lines the point is on decides the channel named.
  const std::int64_t n = BeaconAt(pos, kHoverRadius);
  BeaconRecord record;
  if (n == 0 || !model_.Store().Record(n, record)) return {};
  int channel = model_.Main().channel;
  if (model_.Overlay().channel) {
    const QRectF area = chart()->plotArea();
    const double y = chart()->mapFromScene(mapToScene(pos)).y();
    const auto distance = [&](const ChartTraceData& trace, const QValueAxis& y_axis) {
      const double v = model_.ValueAt(trace, n);
      return HasValue(v) ? std::fabs(MapY(v, area, y_axis) - y) : 1e300;
    };
    if (distance(model_.Overlay(), *overlay_.y_axis) < distance(model_.Main(), *main_.y_axis)) {
      channel = model_.Overlay().channel;
    }
  }
  return QStringLiteral("#%1: %2").arg(n).arg(QString::fromStdString(formats_.ChannelText(record, channel)));
}

void ChannelChart::ZoomToPixels(double from_x, double to_x) {
  const QRectF plot = PlotRect();
  const QRectF area = chart()->plotArea();
  const auto value = [&](double px) {
    return UnmapX(area.left() + (px - plot.left()) * area.width() / plot.width(), area, *x_axis_);
  };
  ZoomTo(value(from_x), value(to_x));
}

void ChannelChart::ZoomAroundPixel(double x, double factor) {
  const QRectF plot = PlotRect();
  if (!(plot.width() > 0)) return;
  const auto [low, high] = model_.VisibleRange();
  const double anchor = low + (std::clamp(x, plot.left(), plot.right()) - plot.left()) * (high - low) / plot.width();
  ZoomTo(anchor - (anchor - low) * factor, anchor + (high - anchor) * factor);
}

void ChannelChart::PanPixels(double dx) {
  const QRectF plot = PlotRect();
  if (!model_.IsZoomed() || !(plot.width() > 0)) return;
  const auto [low, high] = model_.VisibleRange();
  const double shift = -dx * (high - low) / plot.width();
  ZoomTo(low + shift, high + shift);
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
  if (!CursorKey(*event) && !gestures_.Key(*event)) QChartView::keyPressEvent(event);
}

void ChannelChart::contextMenuEvent(QContextMenuEvent* event) {
  menu_.remove_overlay->setEnabled(model_.Overlay().channel != 0);
  menu_.reset_zoom->setEnabled(IsZoomed());
  menu_.export_csv->setEnabled(model_.Main().channel != 0 && model_.PlottedCount() > 0);
  menu_.menu->popup(event->globalPos());
  event->accept();
}

void ChannelChart::ConnectMenu() {
  connect(menu_.pick_channel, &QAction::triggered, this, &ChannelChart::PickChannel);
  connect(menu_.overlay_channel, &QAction::triggered, this, &ChannelChart::PickOverlay);
  connect(menu_.remove_overlay, &QAction::triggered, this, [this] { SetOverlay(0); });
  connect(menu_.axis_beacon, &QAction::triggered, this, [this] { SetXAxis(ChartXAxis::kBeaconNumber); });
  connect(menu_.axis_time, &QAction::triggered, this, [this] { SetXAxis(ChartXAxis::kFcpuTime); });
  connect(menu_.axis_reception, &QAction::triggered, this, [this] { SetXAxis(ChartXAxis::kReceptionTime); });
  connect(menu_.reset_zoom, &QAction::triggered, this, &ChannelChart::ResetZoom);
  connect(menu_.export_image, &QAction::triggered, this, &ChannelChart::ChooseAndExportImage);
  connect(menu_.export_csv, &QAction::triggered, this, &ChannelChart::ChooseAndExportCsv);
}

void ChannelChart::PickChannel() {
  const int k = choose_channel_ ? choose_channel_(this, QStringLiteral("Chart Channel"), model_.Main().channel) : 0;
  if (Chartable(k)) emit ChannelChosen(k);
}

void ChannelChart::PickOverlay() {
  const int k = choose_channel_ ? choose_channel_(this, QStringLiteral("Overlay Channel"), model_.Overlay().channel) : 0;
  if (Chartable(k)) SetOverlay(k);
}

void ChannelChart::ChooseAndExportImage() {
  const QString path =
      choose_save_ ? choose_save_(this, QStringLiteral("Export Picture"), kImageFilters, SuggestedPath(QStringLiteral("png")))
                   : QString();
  if (path.isEmpty()) return;
  last_folder_ = QFileInfo(path).absolutePath();
  QSize pixels = viewport()->size();
  // A drawing scales by itself; a PNG is drawn at the size asked.
  if (!path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
    const std::optional<QSize> chosen = choose_size_ ? choose_size_(this, pixels * 2) : std::nullopt;
    if (!chosen) return;
    pixels = *chosen;
  }
  Report(ExportImage(path, pixels));
}

void ChannelChart::ChooseAndExportCsv() {
  const QString path =
      choose_save_ ? choose_save_(this, QStringLiteral("Export Shown Values"), kCsvFilters, SuggestedPath(QStringLiteral("csv")))
                   : QString();
  if (path.isEmpty()) return;
  last_folder_ = QFileInfo(path).absolutePath();
  Report(ExportCsv(path));
}

QString ChannelChart::PictureTitle() const {
  QStringList parts;
  if (model_.Main().channel) parts << ChannelName(model_.Main().channel);
  if (model_.Overlay().channel) parts << ChannelName(model_.Overlay().channel);
  const QString capture = capture_source_ ? capture_source_() : QString();
  if (!capture.isEmpty()) parts << QFileInfo(capture).fileName();
  const std::int64_t first = model_.FirstVisible();
  const std::int64_t last = model_.LastVisible();
  if (model_.PlottedCount() > 0 && first <= last) {
    const ChartSequence& sequence = model_.Sequence();
    if (model_.XAxis() != ChartXAxis::kBeaconNumber) {
      const auto time = [&](std::int64_t i) {
        return QString::fromStdString(formats_.DateTimeText(static_cast<std::int32_t>(sequence.XAt(i))));
      };
      parts << QStringLiteral("%1 to %2").arg(time(first), time(last));
    } else {
      parts << QStringLiteral("beacons %1 to %2").arg(sequence.BeaconAt(first)).arg(sequence.BeaconAt(last));
    }
  }
  return parts.join(QStringLiteral(" | "));
}

QString ChannelChart::SuggestedPath(const QString& suffix) const {
  const int channel = model_.Main().channel;
  return SuggestedExportPath(capture_source_ ? capture_source_() : QString(), last_folder_,
                             channel ? ChannelCaption(channel) : QString(), suffix);
}

void ChannelChart::Relayout() {
  if (model_.IsZoomed()) {
    const auto [low, high] = model_.VisibleRange();
    model_.ZoomTo(low, high);
  } else {
    model_.ResetZoom();
  }
}

WriteOutcome ChannelChart::ExportImage(const QString& path, QSize pixels) {
  QChart* shown = chart();
  const QSizeF on_screen = shown->size();
  const QString title = shown->title();
  // Laid out at the size on screen stretched to the picture's proportions, then scaled to fill it.
  const double scale = std::max(1.0, std::min(pixels.width() / on_screen.width(), pixels.height() / on_screen.height()));
  shown->setTitle(QStringLiteral("<b>%1</b><br>%2").arg(PictureTitle().toHtmlEscaped(), title.toHtmlEscaped()));
  shown->resize(QSizeF(pixels) / scale);
  if (QGraphicsLayout* layout = shown->layout()) layout->activate();
  Relayout();
  const WriteOutcome outcome = WriteChartImage(*shown, pixels, path);
  shown->setTitle(title);
  shown->resize(on_screen);
  if (QGraphicsLayout* layout = shown->layout()) layout->activate();
  Relayout();
  return outcome;
}

WriteOutcome ChannelChart::ExportCsv(const QString& path) {
  std::vector<int> channels;
  if (model_.Main().channel) channels.push_back(model_.Main().channel);
  if (model_.Overlay().channel) channels.push_back(model_.Overlay().channel);
  const std::string csv =
      ChartValuesCsv(model_.Store(), model_.Sequence(), model_.FirstVisible(), model_.LastVisible(), channels, formats_);
  return WriteWholeFile(path, csv);
}

void ChannelChart::Report(const WriteOutcome& outcome) {
  emit Reported(outcome.written ? outcome.path + QStringLiteral(" written")
                                : outcome.path + QStringLiteral(" not written: ") + outcome.error);
}

}  // namespace qib2::ui
