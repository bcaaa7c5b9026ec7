#include "ui/chart/chart_picture_size.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSpinBox>

namespace qib2::ui {
namespace {

QSpinBox* SideBox(int value, const char* name, QWidget* parent) {
  auto* box = new QSpinBox(parent);
  box->setObjectName(QLatin1String(name));
  box->setRange(ChartPictureSizeDialog::kMinimumSide, ChartPictureSizeDialog::kMaximumSide);
  box->setSuffix(QStringLiteral(" px"));
  box->setValue(value);
  return box;
}

}  // namespace

ChartPictureSizeDialog::ChartPictureSizeDialog(QSize suggested, QWidget* parent)
    : QDialog(parent),
      width_(SideBox(suggested.width(), "PictureWidth", this)),
      height_(SideBox(suggested.height(), "PictureHeight", this)) {
  setObjectName(QStringLiteral("ChartPictureSize"));
  setWindowTitle(QStringLiteral("Picture Size"));
  auto* form = new QFormLayout(this);
  form->addRow(QStringLiteral("Width:"), width_);
  form->addRow(QStringLiteral("Height:"), height_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  form->addRow(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QSize ChartPictureSizeDialog::ChosenSize() const { return {width_->value(), height_->value()}; }

std::optional<QSize> ChoosePictureSize(QWidget* parent, QSize suggested) {
  ChartPictureSizeDialog dialog(suggested, parent);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.ChosenSize();
}

}  // namespace qib2::ui
