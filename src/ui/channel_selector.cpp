#include "ui/channel_selector.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>

namespace qib2::ui {

QString ChannelSelector::ValueText() const {
  const QString value = value_ ? value_->text() : QString();
  if (value.isEmpty()) return QStringLiteral("no value");
  const QString unit = unit_ ? unit_->text().trimmed() : QString();
  return unit.isEmpty() ? value : value + u' ' + unit;
}

void ChannelSelector::paintEvent(QPaintEvent* event) {
  QRadioButton::paintEvent(event);
  // The button carries no text, and a style draws its focus around the text: without a frame of
  // its own a keyboard user could not see which row has the focus.
  if (!hasFocus()) return;
  QPainter painter(this);
  painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}

}  // namespace qib2::ui
