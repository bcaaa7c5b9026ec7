#pragma once
// The main window's client area: its controls stand at fixed pixel positions, except those that
// follow its size, which a callback places again on every resize. It asks for its design size and
// can shrink to a minimum, below which the scroll area around it takes over.

#include <QSize>
#include <QWidget>
#include <functional>

namespace qib2::ui {

class ClientArea : public QWidget {
 public:
  ClientArea(QSize design, QSize minimum, QWidget* parent = nullptr);

  void OnResize(std::function<void(QSize)> place) { place_ = std::move(place); }
  QSize sizeHint() const override { return design_; }
  QSize minimumSizeHint() const override { return minimumSize(); }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QSize design_;
  std::function<void(QSize)> place_;
};

}  // namespace qib2::ui
