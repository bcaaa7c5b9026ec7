#include "ui/chart/chart_limit_lines.h"

#include <QPainter>
#include <QtCharts/QChart>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <utility>

#include "ui/chart/chart_mapping.h"

namespace qib2::ui {
namespace {

// Over Qt Charts' grid, under the channels' lines (20 and up): the values stay in front.
constexpr double kLimitsZ = 10;
// Light enough that the grid and a thinned channel's band read through it.
constexpr int kTintAlpha = 34;

}  // namespace

// Apart from the marker's red, so a limit line does not read as the beacon shown.
const QColor ChartLimitLines::kYellowColour(224, 150, 0);
const QColor ChartLimitLines::kRedColour(220, 40, 60);

ChartLimitLines::ChartLimitLines(QChart* chart, QValueAxis* x_axis, QValueAxis* y_axis)
    : ChartPlotItem(chart, x_axis, y_axis, kLimitsZ) {}

void ChartLimitLines::SetLimits(std::optional<ChannelLimits> limits) {
  limits_ = std::move(limits);
  Relayout();
}

QList<ChartLimitLines::Line> ChartLimitLines::Lines() const {
  QList<Line> lines;
  if (!limits_) return lines;
  const std::pair<const std::optional<double>&, bool> thresholds[] = {
      {limits_->red_low, true}, {limits_->yellow_low, false}, {limits_->yellow_high, false}, {limits_->red_high, true}};
  for (const auto& [threshold, red] : thresholds) {
    if (threshold) lines.append({*threshold, red});
  }
  return lines;
}

bool ChartLimitLines::IsShown(double value) const { return value >= y_axis_->min() && value <= y_axis_->max(); }

QRectF ChartLimitLines::boundingRect() const { return area_.adjusted(-1, -1, 1, 1); }

void ChartLimitLines::Tint(QPainter& painter, const QRectF& area, double from, double to, const QColor& colour) const {
  const double low = std::max(std::min(from, to), y_axis_->min());
  const double high = std::min(std::max(from, to), y_axis_->max());
  if (!(high > low)) return;
  QColor tint = colour;
  tint.setAlpha(kTintAlpha);
  painter.fillRect(QRectF(QPointF(area.left(), MapY(high, area, *y_axis_)), QPointF(area.right(), MapY(low, area, *y_axis_))),
                   tint);
}

void ChartLimitLines::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  if (!limits_ || !(y_axis_->max() > y_axis_->min())) return;
  const QRectF area = chart_->plotArea();
  const double bottom = y_axis_->min();
  const double top = y_axis_->max();
  const ChannelLimits& limits = *limits_;
  painter->save();
  painter->setClipRect(area);
  // Each band runs from its threshold to the next one outward, or to the axis's end.
  if (limits.red_low) Tint(*painter, area, bottom, *limits.red_low, kRedColour);
  if (limits.yellow_low) Tint(*painter, area, limits.red_low.value_or(bottom), *limits.yellow_low, kYellowColour);
  if (limits.yellow_high) Tint(*painter, area, *limits.yellow_high, limits.red_high.value_or(top), kYellowColour);
  if (limits.red_high) Tint(*painter, area, *limits.red_high, top, kRedColour);
  for (const Line& line : Lines()) {
    if (!IsShown(line.value)) continue;
    QPen pen(line.red ? kRedColour : kYellowColour, 1);
    pen.setCosmetic(true);
    pen.setDashPattern({6, 4});
    painter->setPen(pen);
    const double y = MapY(line.value, area, *y_axis_);
    painter->drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
  }
  painter->restore();
}

}  // namespace qib2::ui
