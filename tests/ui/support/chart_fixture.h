#pragma once
// The main window's chart as the user works it: mouse, wheel and keys sent to the real widget on
// the offscreen platform, its menu entries, and captures whose beacons lack a value here and there.

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QValueAxis>
#include <set>

#include "support/main_window_fixture.h"
#include "ui/chart/channel_chart.h"

namespace qib2::uitest {

// Channel 56 (Temperature +X) reads an LM20 sensor field: beyond the sensor's curve it has no value.
inline constexpr int kGapChannel = 56;

// NumberedCapture(count), with no value of channel 56 in the beacons of `missing`.
inline test::Bytes GapCapture(int count, const std::set<int>& missing) {
  std::vector<BeaconBytes> beacons;
  for (int n = 1; n <= count; ++n) {
    beacons.push_back(NumberedBeacon(n));
    if (missing.contains(n)) beacons.back().U16(153, 60000);
  }
  return test::Capture(beacons);
}

class ChartFixture : public MainWindowTest {
 protected:
  // Opens a capture of `count` numbered beacons; expected_ holds them decoded on their own.
  void OpenNumbered(int count) {
    const QString path = WriteCapture(QStringLiteral("pass.kss"), NumberedCapture(count));
    expected_ = Decode(path);
    Open(path);
    QApplication::processEvents();
  }
  ui::ChannelChart& Chart() const { return *Find<ui::ChannelChart>(QStringLiteral("MSChart1")); }
  QWidget* Viewport() const { return Chart().viewport(); }

  // Where the value at x stands in the viewport, on the left axis or the overlay's right one.
  QPoint PointPosition(double x, double value, bool overlay = false) const {
    QChart* chart = Chart().chart();
    const QPointF in_chart = chart->mapToPosition(QPointF(x, value), chart->series().at(overlay ? 1 : 0));
    return Chart().mapFromScene(chart->mapToScene(in_chart));
  }
  // The viewport x of axis value x, at mid height of the plot.
  QPoint AtX(double x) const {
    const QRectF plot = Chart().PlotRect();
    const auto [low, high] = Chart().VisibleRange();
    return QPointF(plot.left() + (x - low) * plot.width() / (high - low), plot.center().y()).toPoint();
  }

  void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = {}) const {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, at, Viewport()->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, held, modifiers);
    QApplication::sendEvent(Viewport(), &event);
  }
  void Click(QPoint at) const {
    Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton);
  }
  void Drag(QPoint from, QPoint to, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = {}) const {
    Mouse(QEvent::MouseButtonPress, from, button, modifiers);
    Mouse(QEvent::MouseMove, (from + to) / 2, button, modifiers);
    Mouse(QEvent::MouseMove, to, button, modifiers);
    Mouse(QEvent::MouseButtonRelease, to, button, modifiers);
  }
  // `notches` wheel steps away from the user (zooming in) at `at`.
  void Wheel(QPoint at, int notches) const {
    QWheelEvent event(at, Viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(Viewport(), &event);
  }
  void Key(Qt::Key key) const {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&Chart(), &event);
  }
  void Menu(const char* entry) const {
    QAction* action = Find<QAction>(QLatin1String(entry));
    if (action) action->trigger();
  }

  QStringList XLabels() const {
    return qobject_cast<QCategoryAxis*>(Chart().chart()->axes(Qt::Horizontal).value(0))->categoriesLabels();
  }
  QValueAxis* YAxis(Qt::Alignment side) const {
    for (QAbstractAxis* axis : Chart().chart()->axes(Qt::Vertical)) {
      if (axis->alignment() == side) return qobject_cast<QValueAxis*>(axis);
    }
    return nullptr;
  }

  std::unique_ptr<BeaconStore> expected_;
};

}  // namespace qib2::uitest
