#pragma once
// The status line (Text4): one line of read-only text. A text too long for it keeps its start,
// where the message says what happened, and ends in an ellipsis; the whole text is its tooltip,
// above the tooltip set on it.

#include <QLineEdit>

namespace qib2::ui {

class StatusLine : public QLineEdit {
 public:
  explicit StatusLine(QWidget* parent);

  // The text as drawn: all of it where it fits, else its start and an ellipsis.
  QString ShownText() const;
  // What hovering shows: the whole text when it is cut, then the tooltip set on the line.
  QString HoverText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  QRect TextRect() const;
};

}  // namespace qib2::ui
