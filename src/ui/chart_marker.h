#pragma once
// The marker of the beacon the window shows: a dashed line across the plot area at the beacon's
// x, and a ring on its value when it has one. Moving it repaints the chart, nothing more.

#include <QGraphicsItem>
#include <QRectF>
#include <optional>

QT_BEGIN_NAMESPACE
class QChart;
class QValueAxis;
QT_END_NAMESPACE

namespace qib2::ui {

class ChartMarker : public QGraphicsItem {
 public:
  ChartMarker(QChart* chart, QValueAxis* x_axis, QValueAxis* y_axis);

  // At `x` (axis units) with the ring at `value`; no x hides the marker.
  void Place(std::optional<double> x, std::optional<double> value);
  std::optional<double> X() const { return x_; }
  // The marker lies inside the plot area, so the user sees it.
  bool IsShown() const;

  // The plot area or an axis range changed.
  void Relayout();

  QRectF boundingRect() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

 private:
  QChart* chart_;
  QValueAxis* x_axis_;
  QValueAxis* y_axis_;
  std::optional<double> x_;
  std::optional<double> value_;
  QRectF area_;
};

}  // namespace qib2::ui
