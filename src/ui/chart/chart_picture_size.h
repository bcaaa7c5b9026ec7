#pragma once
// The size a picture of the chart is drawn at, asked before a PNG is written: width and height in
// pixels, the chart's size on screen doubled to begin with.

#include <QDialog>
#include <QSize>
#include <functional>
#include <optional>

class QSpinBox;

namespace qib2::ui {

// The size chosen, or none when the user cancelled. Tests put their own in place of the dialog.
using PictureSizeChooser = std::function<std::optional<QSize>(QWidget* parent, QSize suggested)>;

class ChartPictureSizeDialog : public QDialog {
  Q_OBJECT

 public:
  // Neither side below a size that still shows the axes, nor above what a PNG of a few hundred
  // megabytes holds.
  static constexpr int kMinimumSide = 200;
  static constexpr int kMaximumSide = 16000;

  ChartPictureSizeDialog(QSize suggested, QWidget* parent);

  QSize ChosenSize() const;
  QSpinBox* WidthBox() const { return width_; }
  QSpinBox* HeightBox() const { return height_; }

 private:
  QSpinBox* width_;
  QSpinBox* height_;
};

// The real dialog.
std::optional<QSize> ChoosePictureSize(QWidget* parent, QSize suggested);

}  // namespace qib2::ui
