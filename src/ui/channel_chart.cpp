#include "ui/channel_chart.h"

#include "beacon/decode.h"

#include <QHelpEvent>
#include <QToolTip>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <cmath>

#include "ui/column_reduction.h"

namespace qib2::ui {
namespace {

constexpr double kHoverRadius = 6.0;  // pixels
// Up to this many points each one gets a marker, so a single beacon still shows.
constexpr qsizetype kMarkedPointLimit = 60;

// 1, 2 or 5 times a power of ten, at least `raw`.
double NiceStep(double raw) {
  if (!(raw > 0)) return 1;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double f : {1.0, 2.0, 5.0, 10.0}) {
    if (f * magnitude >= raw) return f * magnitude;
  }
  return 10 * magnitude;
}

}  // namespace

ChannelChart::ChannelChart(const BeaconStore& store, const TextFormats& formats, QWidget* parent)
    : QChartView(parent),
      store_(store),
      formats_(formats),
      series_(new QLineSeries),
      x_axis_(new QValueAxis),
      y_axis_(new QValueAxis) {
  auto* chart = new QChart;
  chart->legend()->hide();
  chart->setMargins(QMargins(2, 2, 8, 2));
  chart->setBackgroundRoundness(0);
  chart->addSeries(series_);
  chart->addAxis(x_axis_, Qt::AlignBottom);
  chart->addAxis(y_axis_, Qt::AlignLeft);
  series_->attachAxis(x_axis_);
  series_->attachAxis(y_axis_);
  series_->setMarkerSize(4);
  x_axis_->setLabelFormat(QStringLiteral("%i"));
  x_axis_->setTickType(QValueAxis::TicksDynamic);
  x_axis_->setTickAnchor(0);
  y_axis_->setLabelFormat(QStringLiteral("%.4g"));
  // The view made a chart of its own; setChart hands that one back instead of deleting it.
  QChart* const default_chart = this->chart();
  setChart(chart);
  delete default_chart;
  setRenderHint(QPainter::Antialiasing);
  SetRanges({});
}

void ChannelChart::Plot(int k) {
  const std::int64_t count = store_.BeaconCount();
  const int plot_width = static_cast<int>(chart()->plotArea().width());
  const ColumnReduction reduction(plot_width > 0 ? plot_width : width());
  decode_ = ChannelDecoderFor(k);
  const QList<QPointF> points = reduction.Reduce(count, [&](std::int64_t n) { return ValueAt(n); });
  plotted_count_ = count;
  plotted_channel_ = k;
  series_->setPointsVisible(points.size() <= kMarkedPointLimit);
  // Every change of an axis redraws the series there and then; with the old points gone first,
  // only the new ones are laid out, once.
  series_->clear();
  SetRanges(points);
  series_->replace(points);
}

void ChannelChart::SetRanges(const QList<QPointF>& points) {
  const double x_low = plotted_count_ > 1 ? 1.0 : 0.0;
  const double x_high = plotted_count_ > 1 ? static_cast<double>(plotted_count_) : 2.0;
  // Dynamic ticks are laid out on every change: a wide range must never meet a narrow interval,
  // or the axis lays out one label per record for a moment.
  const double interval = std::max(1.0, NiceStep((x_high - x_low) / 6));
  x_axis_->setTickInterval(std::max(interval, x_axis_->tickInterval()));
  x_axis_->setRange(x_low, x_high);
  x_axis_->setTickInterval(interval);

  if (points.isEmpty()) {
    y_axis_->setRange(0, 1);
    return;
  }
  const auto [low, high] = std::minmax_element(points.begin(), points.end(),
                                               [](const QPointF& a, const QPointF& b) { return a.y() < b.y(); });
  const double span = high->y() - low->y();
  const double margin = span > 0 ? span * 0.05 : std::max(1.0, std::fabs(low->y()) * 0.05);
  y_axis_->setRange(low->y() - margin, high->y() + margin);
  y_axis_->applyNiceNumbers();
}

QList<QPointF> ChannelChart::Points() const { return series_->points(); }

QString ChannelChart::PointTextAt(QPoint pos) const {
  if (plotted_count_ <= 0 || plotted_channel_ < kFirstValueChannel) return {};
  const QRectF area = chart()->plotArea();
  const QPointF at = chart()->mapFromScene(mapToScene(pos));
  if (!area.adjusted(-kHoverRadius, -kHoverRadius, kHoverRadius, kHoverRadius).contains(at)) return {};

  const double x_span = x_axis_->max() - x_axis_->min();
  const double y_span = y_axis_->max() - y_axis_->min();
  if (!(x_span > 0) || !(y_span > 0) || !(area.width() > 0)) return {};
  const double px_per_record = area.width() / x_span;
  const double x_value = x_axis_->min() + (at.x() - area.left()) / px_per_record;
  const double reach = kHoverRadius / px_per_record;
  const std::int64_t first = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(x_value - reach)));
  const std::int64_t last =
      std::min<std::int64_t>(plotted_count_, static_cast<std::int64_t>(std::floor(x_value + reach)));

  // Many beacons can share one pixel column: the nearest on screen is the one meant.
  std::int64_t best = 0;
  double best_distance = kHoverRadius * kHoverRadius;
  for (std::int64_t n = first; n <= last; ++n) {
    const double value = ValueAt(n);
    if (!HasValue(value)) continue;
    const double dx = area.left() + (static_cast<double>(n) - x_axis_->min()) * px_per_record - at.x();
    const double dy = area.bottom() - (value - y_axis_->min()) * area.height() / y_span - at.y();
    const double distance = dx * dx + dy * dy;
    if (distance <= best_distance) {
      best_distance = distance;
      best = n;
    }
  }
  BeaconRecord record;
  if (best == 0 || !store_.Record(best, record)) return {};
  return QStringLiteral("#%1: %2").arg(best).arg(QString::fromStdString(formats_.ChannelText(record, plotted_channel_)));
}

double ChannelChart::ValueAt(std::int64_t n) const {
  const BeaconFrame* frame = store_.Frame(n);
  return frame && decode_ ? decode_(*frame) : kNoValue;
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

}  // namespace qib2::ui
