#pragma once
// The Board Layout window: a drawing of how the satellite's boards stack.

#include <QWidget>

namespace qib2::ui {

class BoardLayoutWindow : public QWidget {
  Q_OBJECT

 public:
  BoardLayoutWindow();
};

}  // namespace qib2::ui
