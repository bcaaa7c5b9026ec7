#pragma once
// Escape and Ctrl+W close a secondary window, as they close most viewers.

class QWidget;

namespace qib2::ui {

void CloseOnEscapeOrCtrlW(QWidget* window);

}  // namespace qib2::ui
