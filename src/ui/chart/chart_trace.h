#pragma once
// The line of one charted channel, drawn over the chart's plot area with its gaps. Qt Charts'
// line series join every point to the next, and one series per unbroken run costs a chart item
// per run (thousands when a channel misses every other value); this item draws all runs of a
// channel as polylines in one paint. An empty line series of the same colour carries the
// channel's name, legend entry and axes. Where pixel columns share beacons it draws the band of
// each column's values in a light tint of its colour, with the line through their means.

#include <QColor>
#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <cstdint>

#include "ui/chart/chart_plot_item.h"
#include "ui/chart/column_reduction.h"

namespace qib2::ui {

class ChartTrace : public ChartPlotItem {
 public:
  // Depth among the chart's items: the channel charted goes above an overlay, so where the two
  // lines meet the one the window's selection names stays in sight.
  enum class Layer : std::uint8_t { kOverlay, kMain };

  ChartTrace(QChart* chart, QValueAxis* x_axis, QValueAxis* y_axis, const QColor& colour, Layer layer);

  // The points to draw, in axis values. Every point gets a dot when there are at most
  // `marked_limit` of them; a point alone between two gaps always gets one, or it would not show.
  void SetRuns(ReducedRuns runs, qsizetype marked_limit);
  const ReducedRuns& Runs() const { return runs_; }
  // The runs as separate lists of points.
  QList<QList<QPointF>> RunPoints() const;
  // Whether the columns' band is drawn (instead of the points' line), and in which colour.
  bool DrawsBand() const { return !runs_.band.isEmpty(); }
  QColor BandColour() const;

  QRectF boundingRect() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

 private:
  QPointF Map(const QPointF& value, const QRectF& area) const;
  void PaintLine(QPainter& painter, const QRectF& area) const;
  void PaintBand(QPainter& painter, const QRectF& area) const;

  QColor colour_;
  ReducedRuns runs_;
  bool mark_all_ = false;
};

}  // namespace qib2::ui
