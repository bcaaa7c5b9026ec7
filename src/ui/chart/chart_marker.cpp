#include "ui/chart/chart_marker.h"

#include <QPainter>
#include <QtCharts/QChart>
#include <QtCharts/QValueAxis>

#include "ui/chart/chart_mapping.h"

namespace qib2::ui {
namespace {

const QColor kMarkerColour(200, 30, 30);
const QColor kCursorColour(20, 20, 20);
constexpr double kRingRadius = 4.5;
constexpr double kMarkerZ = 30;  // over the traces

}  // namespace

ChartMarker::ChartMarker(QChart* chart, QValueAxis* x_axis, QValueAxis* y_axis, Kind kind)
    : ChartPlotItem(chart, x_axis, y_axis, kMarkerZ), kind_(kind) {}

void ChartMarker::Place(std::optional<double> x, std::optional<double> value) {
  x_ = x;
  value_ = value;
  Relayout();
}

bool ChartMarker::IsShown() const { return x_ && *x_ >= x_axis_->min() && *x_ <= x_axis_->max(); }

QRectF ChartMarker::boundingRect() const {
  return area_.adjusted(-kRingRadius - 1, -kRingRadius - 1, kRingRadius + 1, kRingRadius + 1);
}

void ChartMarker::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  if (!IsShown()) return;
  const QRectF area = chart_->plotArea();
  const double x = MapX(*x_, area, *x_axis_);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  QPen pen = kind_ == Kind::kCursor ? QPen(kCursorColour, 1.5, Qt::SolidLine) : QPen(kMarkerColour, 1, Qt::DashLine);
  painter->setPen(pen);
  painter->drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
  if (value_ && *value_ >= y_axis_->min() && *value_ <= y_axis_->max()) {
    const double y = MapY(*value_, area, *y_axis_);
    pen.setStyle(Qt::SolidLine);
    pen.setWidthF(2);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(QPointF(x, y), kRingRadius, kRingRadius);
  }
  painter->restore();
}

}  // namespace qib2::ui
