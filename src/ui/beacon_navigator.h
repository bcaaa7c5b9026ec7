#pragma once
// Steps through the beacons from the keyboard and the mouse wheel: Left/Right one beacon, Page
// Up/Down a page, Home/End the first and the last, from anywhere in the window except a text
// field that needs those keys itself; the wheel over the channel grid steps one beacon a notch.
// It watches the application's events for one window, so no child widget needs to cooperate.

#include <QObject>
#include <QPointer>
#include <functional>

class QScrollBar;
class QWidget;

namespace qib2::ui {

class BeaconNavigator : public QObject {
 public:
  // `window` is the one whose keys are taken; `grid_area` tells whether a widget lies over the
  // grid (where the wheel steps beacons).
  BeaconNavigator(QWidget* window, QScrollBar* scroll, std::function<bool(const QWidget*)> over_grid);
  ~BeaconNavigator() override;

  static constexpr int kPageBeacons = 10;
  // A widget with this property set to true keeps the stepping keys while it has the focus (the
  // chart walks its own points with them).
  static constexpr const char* kOwnKeysProperty = "ownsSteppingKeys";

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Step(int beacons);
  void StepTo(int position);

  QPointer<QWidget> window_;
  QScrollBar* scroll_;
  std::function<bool(const QWidget*)> over_grid_;
};

}  // namespace qib2::ui
