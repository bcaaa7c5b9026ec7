#include "ui/client_area.h"

#include <QResizeEvent>

namespace qib2::ui {

ClientArea::ClientArea(QSize design, QSize minimum, QWidget* parent) : QWidget(parent), design_(design) {
  setMinimumSize(minimum);
  resize(design);
}

void ClientArea::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (place_) place_(event->size());
}

}  // namespace qib2::ui
