#include "ui/load_indicator.h"

#include <QApplication>
#include <QProgressBar>

namespace qib2::ui {

LoadIndicator::LoadIndicator(QProgressBar* bar, std::chrono::milliseconds bar_delay)
    : bar_(bar), start_(std::chrono::steady_clock::now()), bar_delay_(bar_delay) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
}

LoadIndicator::~LoadIndicator() { Finish(); }

void LoadIndicator::Update(const LoadProgress& progress) {
  if (!busy_) return;
  if (bar_->isHidden()) {
    if (std::chrono::steady_clock::now() - start_ < bar_delay_) return;
    bar_->setValue(0);
    bar_->show();
  }
  const double share =
      progress.total_bytes > 0 ? static_cast<double>(progress.bytes_read) / static_cast<double>(progress.total_bytes) : 0;
  bar_->setValue(static_cast<int>(share * bar_->maximum()));
}

void LoadIndicator::Finish() {
  if (!busy_) return;
  busy_ = false;
  bar_->hide();
  QApplication::restoreOverrideCursor();
}

}  // namespace qib2::ui
