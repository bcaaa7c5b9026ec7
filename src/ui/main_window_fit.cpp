// The window on screens of any size: what follows the client area's size, the opening size, and
// the size kept between runs.

#include <QGroupBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QStyle>
#include <QTimer>
#include <algorithm>

#include "ui/chart/channel_chart.h"
#include "ui/main_window.h"
#include "ui/window_fit.h"

namespace qib2::ui {
namespace {

// The client area this much wider than its design size puts the chart beside the grid.
constexpr int kChartBesideFrom = 600;

const QString kSizeKey = QStringLiteral("window/size");
const QString kMaximizedKey = QStringLiteral("window/maximized");

}  // namespace

void MainWindow::PlaceStretchingControls(QSize client) {
  // What the client area has beyond its design size (802 x 791), or lacks: all of it goes to the
  // chart's box.
  const QSize design = client_->sizeHint();
  const int wider = client.width() - design.width();
  const int taller = client.height() - design.height();
  line_->resize(904 + wider, line_->height());
  const int row = 760 + taller;
  // Wide enough, the chart stands beside the grid from top to bottom instead of below it, where
  // it would be a long flat strip with the room beside the grid left empty.
  const bool beside = wider >= kChartBesideFrom && taller >= 0;
  const QRect frame = beside ? QRect(design.width() - 1, 16, client.width() - design.width() - 7, row - 8 - 15)
                             : QRect(8, 456, 785 + wider, 297 + taller);
  chart_frame_->setGeometry(frame);
  chart_->setGeometry(8, 16, frame.width() - 16, frame.height() - 24);
  // The scroll bar grows with the window, so a drag of its thumb can aim at a beacon.
  const int scroll_width = std::clamp(89 + wider / 3, 89, 600);
  record_scroll_->setGeometry(frame.right() + 1 - scroll_width, row, scroll_width, record_scroll_->height());
  status_line_->move(status_line_->x(), row);
  read_out_->move(read_out_->x(), row);
  share_status_->move(share_status_->x(), row);
  load_progress_->move(load_progress_->x(), row + 2);
  // The read-out stands left of the scroll bar and the status line takes what is left.
  SetReadOut(read_out_->text());
}

void MainWindow::FitToScreen(const QScreen* screen) {
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QSize design = client_->sizeHint() + QSize(0, menuBar()->sizeHint().height());
  const QSize kept = settings_->value(kSizeKey).toSize();
  const QMargins frame = FrameMargins(this);
  setWindowState(windowState() & ~Qt::WindowMaximized);
  QSize fitted = FitSize(kept.isValid() ? kept : design, area, frame);
  // Too low for the chart's smallest: the client area scrolls, and its scroll bar would cover the
  // grid's right edge (and bring a second one) unless the window is that much wider.
  if (fitted.height() < client_->minimumHeight() + menuBar()->sizeHint().height()) {
    fitted = FitSize(fitted + QSize(style()->pixelMetric(QStyle::PM_ScrollBarExtent), 0), area, frame);
  }
  resize(fitted);
  QRect outer(QPoint(0, 0), size().grownBy(frame));
  outer.moveCenter(area.center());
  outer.moveTop(std::max(outer.top(), area.top()));
  outer.moveLeft(std::max(outer.left(), area.left()));
  move(outer.topLeft());
  if (settings_->value(kMaximizedKey).toBool()) setWindowState(windowState() | Qt::WindowMaximized);
  // Once shown the real frame is known: a frame larger than assumed must not push the title bar
  // off the screen.
  QTimer::singleShot(0, this, [this] { KeepFrameOnScreen(this); });
}

void MainWindow::SaveWindowSize() {
  const bool maximized = isMaximized();
  const QSize normal = maximized ? normalGeometry().size() : size();
  if (normal.isValid() && !normal.isEmpty()) settings_->setValue(kSizeKey, normal);
  settings_->setValue(kMaximizedKey, maximized);
}

}  // namespace qib2::ui
