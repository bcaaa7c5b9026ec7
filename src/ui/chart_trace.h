#pragma once
// The line of one charted channel, drawn over the chart's plot area with its gaps. Qt Charts'
// line series join every point to the next, and one series per unbroken run costs a chart item
// per run (thousands when a channel misses every other value); this item draws all runs of a
// channel as polylines in one paint. An empty line series of the same colour carries the
// channel's name, legend entry and axes.

#include <QColor>
#include <QGraphicsItem>
#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>

#include "ui/column_reduction.h"

QT_BEGIN_NAMESPACE
class QChart;
class QValueAxis;
QT_END_NAMESPACE

namespace qib2::ui {

class ChartTrace : public QGraphicsItem {
 public:
  ChartTrace(QChart* chart, QValueAxis* x_axis, QValueAxis* y_axis, const QColor& colour);

  // The points to draw, in axis values. Every point gets a dot when there are at most
  // `marked_limit` of them; a point alone between two gaps always gets one, or it would not show.
  void SetRuns(ReducedRuns runs, qsizetype marked_limit);
  const ReducedRuns& Runs() const { return runs_; }
  // The runs as separate lists of points.
  QList<QList<QPointF>> RunPoints() const;

  // The plot area or an axis range changed: the next paint maps the points anew.
  void Relayout();

  QRectF boundingRect() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

 private:
  QPointF Map(const QPointF& value, const QRectF& area) const;

  QChart* chart_;
  QValueAxis* x_axis_;
  QValueAxis* y_axis_;
  QColor colour_;
  ReducedRuns runs_;
  bool mark_all_ = false;
  QRectF area_;  // the plot area when it was last updated
};

}  // namespace qib2::ui
