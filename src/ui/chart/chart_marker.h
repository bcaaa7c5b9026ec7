#pragma once
// The marker of the beacon the window shows: a dashed line across the plot area at the beacon's
// x, and a ring on its value when it has one; the keyboard's cursor is drawn the same way in a
// solid line of the highlight's colour. Moving it repaints the chart, nothing more.

#include <QRectF>
#include <cstdint>
#include <optional>

#include "ui/chart/chart_plot_item.h"

namespace qib2::ui {

class ChartMarker : public ChartPlotItem {
 public:
  enum class Kind : std::uint8_t { kShownBeacon, kCursor };

  ChartMarker(QChart* chart, QValueAxis* x_axis, QValueAxis* y_axis, Kind kind = Kind::kShownBeacon);

  // At `x` (axis units) with the ring at `value`; no x hides the marker.
  void Place(std::optional<double> x, std::optional<double> value);
  std::optional<double> X() const { return x_; }
  // The marker lies inside the plot area, so the user sees it.
  bool IsShown() const;

  QRectF boundingRect() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

 private:
  Kind kind_;
  std::optional<double> x_;
  std::optional<double> value_;
};

}  // namespace qib2::ui
