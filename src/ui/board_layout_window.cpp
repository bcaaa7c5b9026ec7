#include "ui/board_layout_window.h"

#include "ui/assets.h"
#include "ui/close_keys.h"
#include "ui/svg_picture.h"
#include "ui/window_style.h"

namespace qib2::ui {

BoardLayoutWindow::BoardLayoutWindow() {
  setObjectName(QStringLiteral("Layout"));
  setWindowTitle(QStringLiteral("Board Layout"));
  setWindowIcon(ProgramIcon());
  setAttribute(Qt::WA_DeleteOnClose);
  CloseOnEscapeOrCtrlW(this);
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  SetBackground(this, Qt::white);
  setFixedSize(816, 381);

  auto* image = new SvgPicture(kBoardLayoutAsset, this);
  image->setObjectName(QStringLiteral("Image1"));
  image->setGeometry(8, 8, 800, 367);
}

}  // namespace qib2::ui
