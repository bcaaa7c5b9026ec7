#include "ui/assets.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

// The resource initialiser has to be named outside any namespace.
static void InitAssetsResource() { Q_INIT_RESOURCE(assets); }

namespace qib2::ui {

void InitAssets() {
  static const bool done = (InitAssetsResource(), true);
  (void)done;
}

QIcon ProgramIcon() {
  InitAssets();
  QSvgRenderer renderer(kIconAsset);
  QIcon icon;
  if (!renderer.isValid()) return icon;
  // Drawn here rather than left to an icon-engine plugin that a system may lack.
  for (const int side : {16, 24, 32, 48, 64, 128}) {
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace qib2::ui
