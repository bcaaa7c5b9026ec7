#pragma once
// The mouse, wheel and keys over the chart, turned into what they ask of it: a rubber band
// across the plot zooms to its width, the wheel zooms around the pointer, dragging with the
// middle button (or the left one with Shift held) pans, a double click or Escape shows every
// beacon again, and a left click that did not drag picks the point under it.

#include <QPoint>
#include <QRectF>

class QKeyEvent;
class QMouseEvent;
class QRubberBand;
class QWheelEvent;
class QWidget;

namespace qib2::ui {

// What the gestures ask of the chart; positions are viewport pixels.
class ChartViewControl {
 public:
  virtual QRectF PlotRect() const = 0;
  virtual void ZoomToPixels(double from_x, double to_x) = 0;
  // A factor below 1 zooms in; the value under `x` stays where it is.
  virtual void ZoomAroundPixel(double x, double factor) = 0;
  // Moves the plotted values `dx` pixels to the right.
  virtual void PanPixels(double dx) = 0;
  virtual void ResetZoom() = 0;
  virtual void ClickAt(QPoint pos) = 0;

 protected:
  ~ChartViewControl() = default;
};

class ChartGestures {
 public:
  // One wheel notch zooms in (or out) by this factor.
  static constexpr double kWheelZoom = 0.8;
  // A band narrower than this is a click.
  static constexpr int kMinBandPixels = 4;

  ChartGestures(QWidget* viewport, ChartViewControl& control);

  // Each returns true when it handled the event.
  bool Press(const QMouseEvent& event);
  bool Move(const QMouseEvent& event);
  bool Release(const QMouseEvent& event);
  bool DoubleClick(const QMouseEvent& event);
  bool Wheel(const QWheelEvent& event);
  bool Key(const QKeyEvent& event);

 private:
  enum class Drag { kNone, kBand, kPan };

  void ShowBand(double to_x);

  QWidget* viewport_;
  ChartViewControl& control_;
  QRubberBand* band_;
  Drag drag_ = Drag::kNone;
  QPoint press_;
  double pan_x_ = 0;
};

}  // namespace qib2::ui
