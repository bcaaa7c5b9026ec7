#include "ui/svg_picture.h"

#include <QPainter>
#include <QSvgRenderer>

#include "ui/assets.h"

namespace qib2::ui {

SvgPicture::SvgPicture(const QString& resource, QWidget* parent) : QWidget(parent), renderer_(new QSvgRenderer(this)) {
  InitAssets();
  renderer_->load(resource);
  renderer_->setAspectRatioMode(Qt::IgnoreAspectRatio);
}

bool SvgPicture::IsValid() const { return renderer_->isValid(); }

void SvgPicture::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer_->render(&painter, QRectF(rect()));
}

}  // namespace qib2::ui
