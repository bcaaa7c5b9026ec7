#pragma once
// What the chart draws itself over its plot area (a channel's line, the marker): an item on the
// chart that maps values through the chart's axes and follows the plot area when it moves.

#include <QGraphicsItem>
#include <QRectF>

QT_BEGIN_NAMESPACE
class QChart;
class QValueAxis;
QT_END_NAMESPACE

namespace qib2::ui {

class ChartPlotItem : public QGraphicsItem {
 public:
  // Drawn at depth `z` among the chart's items; clicks go through it to the chart.
  ChartPlotItem(QChart* chart, QValueAxis* x_axis, QValueAxis* y_axis, double z);

  // The plot area or an axis range changed: the next paint maps the values anew.
  void Relayout();

 protected:
  QChart* chart_;
  QValueAxis* x_axis_;
  QValueAxis* y_axis_;
  QRectF area_;  // the plot area when it was last laid out
};

}  // namespace qib2::ui
