#include "ui/chart/chart_gestures.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QRubberBand>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qib2::ui {

ChartGestures::ChartGestures(QWidget* viewport, ChartViewControl& control)
    : viewport_(viewport), control_(control), band_(new QRubberBand(QRubberBand::Rectangle, viewport)) {
  band_->setObjectName(QStringLiteral("ChartZoomBand"));
}

bool ChartGestures::Press(const QMouseEvent& event) {
  const QPoint pos = event.position().toPoint();
  const bool pan =
      event.button() == Qt::MiddleButton || (event.button() == Qt::LeftButton && (event.modifiers() & Qt::ShiftModifier));
  if (pan) {
    drag_ = Drag::kPan;
    pan_x_ = event.position().x();
    viewport_->setCursor(Qt::ClosedHandCursor);
    return true;
  }
  if (event.button() != Qt::LeftButton || !control_.PlotRect().contains(pos)) return false;
  drag_ = Drag::kBand;
  press_ = pos;
  return true;
}

bool ChartGestures::Move(const QMouseEvent& event) {
  switch (drag_) {
    case Drag::kNone: return false;
    case Drag::kPan: {
      const double dx = event.position().x() - pan_x_;
      pan_x_ = event.position().x();
      if (dx != 0) control_.PanPixels(dx);
      return true;
    }
    case Drag::kBand:
      if (std::abs(event.position().x() - press_.x()) >= kMinBandPixels) ShowBand(event.position().x());
      return true;
  }
  return false;
}

bool ChartGestures::Release(const QMouseEvent& event) {
  const Drag drag = drag_;
  drag_ = Drag::kNone;
  switch (drag) {
    case Drag::kNone: return false;
    case Drag::kPan: viewport_->unsetCursor(); return true;
    case Drag::kBand: {
      band_->hide();
      const QRectF plot = control_.PlotRect();
      const double to = std::clamp(event.position().x(), plot.left(), plot.right());
      if (std::abs(event.position().x() - press_.x()) < kMinBandPixels) {
        control_.ClickAt(press_);
      } else {
        control_.ZoomToPixels(std::min<double>(press_.x(), to), std::max<double>(press_.x(), to));
      }
      return true;
    }
  }
  return false;
}

bool ChartGestures::DoubleClick(const QMouseEvent& event) {
  if (event.button() != Qt::LeftButton) return false;
  drag_ = Drag::kNone;
  band_->hide();
  control_.ResetZoom();
  return true;
}

bool ChartGestures::Wheel(const QWheelEvent& event) {
  const int delta = event.angleDelta().y();
  if (delta == 0) return false;
  control_.ZoomAroundPixel(event.position().x(), std::pow(kWheelZoom, delta / 120.0));
  return true;
}

bool ChartGestures::Key(const QKeyEvent& event) {
  if (event.key() != Qt::Key_Escape) return false;
  control_.ResetZoom();
  return true;
}

void ChartGestures::ShowBand(double to_x) {
  const QRectF plot = control_.PlotRect();
  const double to = std::clamp(to_x, plot.left(), plot.right());
  const double from = press_.x();
  band_->setGeometry(
      QRectF(QPointF(std::min(from, to), plot.top()), QPointF(std::max(from, to), plot.bottom())).toRect().normalized());
  band_->show();
}

}  // namespace qib2::ui
