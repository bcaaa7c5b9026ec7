#include "ui/chart/chart_plot_item.h"

#include <QtCharts/QChart>

namespace qib2::ui {

ChartPlotItem::ChartPlotItem(QChart* chart, QValueAxis* x_axis, QValueAxis* y_axis, double z)
    : QGraphicsItem(chart), chart_(chart), x_axis_(x_axis), y_axis_(y_axis) {
  setZValue(z);
  setAcceptedMouseButtons(Qt::NoButton);
}

void ChartPlotItem::Relayout() {
  const QRectF area = chart_->plotArea();
  if (area != area_) {
    prepareGeometryChange();
    area_ = area;
  }
  update();
}

}  // namespace qib2::ui
