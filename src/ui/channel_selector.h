#pragma once
// The radio button beside a channel's value box. It charts its channel when clicked; a screen
// reader hears it as a radio button named by the channel's caption, with the value and unit of
// the box beside it as its description, so one stop per channel reads the whole row.

#include <QRadioButton>
#include <QString>

class QLabel;
class QLineEdit;

namespace qib2::ui {

class ChannelSelector : public QRadioButton {
  Q_OBJECT

 public:
  explicit ChannelSelector(QWidget* parent) : QRadioButton(parent) {}

  // The value box and unit label read with this button.
  void SetRow(const QLineEdit* value, const QLabel* unit) {
    value_ = value;
    unit_ = unit;
  }
  // "3.95 V", or "no value" while the box is empty.
  QString ValueText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const QLineEdit* value_ = nullptr;
  const QLabel* unit_ = nullptr;
};

}  // namespace qib2::ui
