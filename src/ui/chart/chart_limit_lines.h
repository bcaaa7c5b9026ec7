#pragma once
// The charted channel's limits behind its line: a dashed line across the plot at each threshold
// it has (amber for yellow, red for red), the band beyond a red threshold to the axis's end in a
// light red and the band between yellow and red in a light amber. A threshold outside the y
// axis's range is not drawn; the band beyond it still is where it reaches into the plot.

#include <QColor>
#include <QList>
#include <QRectF>
#include <optional>

#include "beacon/limits.h"
#include "ui/chart/chart_plot_item.h"

namespace qib2::ui {

class ChartLimitLines : public ChartPlotItem {
 public:
  struct Line {
    double value = 0;
    bool red = false;
    bool operator==(const Line&) const = default;
  };

  ChartLimitLines(QChart* chart, QValueAxis* x_axis, QValueAxis* y_axis);

  // The limits of the channel charted; none draws nothing.
  void SetLimits(std::optional<ChannelLimits> limits);
  // One line per threshold the limits have, from low to high.
  QList<Line> Lines() const;
  // The line at `value` lies inside the y axis's range, so the user sees it.
  bool IsShown(double value) const;

  static const QColor kYellowColour;
  static const QColor kRedColour;

  QRectF boundingRect() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

 private:
  // Tints the plot between the values `from` and `to`, either of which may lie beyond the axis.
  void Tint(QPainter& painter, const QRectF& area, double from, double to, const QColor& colour) const;

  std::optional<ChannelLimits> limits_;
};

}  // namespace qib2::ui
