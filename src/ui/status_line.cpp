#include "ui/status_line.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace qib2::ui {
namespace {

// QLineEdit's own space between its edge and its text.
constexpr int kTextInset = 2;

}  // namespace

StatusLine::StatusLine(QWidget* parent) : QLineEdit(parent) {}

QRect StatusLine::TextRect() const {
  return contentsRect().marginsRemoved(textMargins()).adjusted(kTextInset, 0, -kTextInset, 0);
}

QString StatusLine::ShownText() const { return fontMetrics().elidedText(text(), Qt::ElideRight, TextRect().width()); }

QString StatusLine::HoverText() const {
  const bool cut = ShownText() != text();
  if (!cut) return toolTip();
  return toolTip().isEmpty() ? text() : text() + u'\n' + toolTip();
}

void StatusLine::paintEvent(QPaintEvent* event) {
  const QString shown = ShownText();
  if (shown == text()) {
    QLineEdit::paintEvent(event);
    return;
  }
  // A line edit scrolls a long text to show its end; drawn here, the start stays in view.
  QPainter painter(this);
  painter.fillRect(rect(), palette().brush(QPalette::Base));
  painter.setPen(palette().color(QPalette::Text));
  painter.drawText(TextRect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

bool StatusLine::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    const QString hover = HoverText();
    if (hover.isEmpty()) {
      QToolTip::hideText();
    } else {
      QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), hover, this);
    }
    return true;
  }
  return QLineEdit::event(event);
}

}  // namespace qib2::ui
