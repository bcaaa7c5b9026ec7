#pragma once
// A picture control drawn from one of the program's SVG assets, stretched to the control's size.

#include <QString>
#include <QWidget>

class QSvgRenderer;

namespace qib2::ui {

class SvgPicture : public QWidget {
  Q_OBJECT

 public:
  SvgPicture(const QString& resource, QWidget* parent);

  // False when the asset could not be read; the control then stays blank.
  bool IsValid() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QSvgRenderer* renderer_;
};

}  // namespace qib2::ui
