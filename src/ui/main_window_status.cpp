// Messages about one action on the status line, which the next action takes away.

#include "ui/main_window.h"
#include "ui/status_line.h"

namespace qib2::ui {

void MainWindow::SayInPassing(const QString& message) {
  EndPassingMessage();
  passing_message_ = PassingMessage{status_line_->text(), message};
  status_line_->setText(message);
}

void MainWindow::EndPassingMessage() {
  if (!passing_message_) return;
  // A message put there since is not this one's to take away.
  if (status_line_->text() == passing_message_->shown) status_line_->setText(passing_message_->before);
  passing_message_.reset();
}

}  // namespace qib2::ui
