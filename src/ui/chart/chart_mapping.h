#pragma once
// Axis values to chart coordinates inside the plot area, linear as Qt Charts maps its own series;
// a range of no width maps to the middle.

#include <QRectF>
#include <QtCharts/QValueAxis>

namespace qib2::ui {

inline double MapX(double x, const QRectF& area, const QValueAxis& axis) {
  const double span = axis.max() - axis.min();
  return span > 0 ? area.left() + (x - axis.min()) * area.width() / span : area.center().x();
}

inline double MapY(double y, const QRectF& area, const QValueAxis& axis) {
  const double span = axis.max() - axis.min();
  return span > 0 ? area.bottom() - (y - axis.min()) * area.height() / span : area.center().y();
}

// A chart x coordinate back to its axis value.
inline double UnmapX(double px, const QRectF& area, const QValueAxis& axis) {
  return area.width() > 0 ? axis.min() + (px - area.left()) * (axis.max() - axis.min()) / area.width() : axis.min();
}

}  // namespace qib2::ui
