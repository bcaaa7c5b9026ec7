#pragma once
// Fonts, colours and window placement shared by the program's windows.

#include <QColor>
#include <QFont>

class QWidget;

namespace qib2::ui {

inline const QColor kValueBoxWhite{255, 255, 255};
inline const QColor kHighlightYellow{255, 255, 192};
inline const QColor kStatusGrey{128, 128, 128};
inline const QColor kInfoGrey{224, 224, 224};
inline const QColor kLinkBlue{0, 0, 255};
inline const QColor kCutRed{160, 0, 0};  // a value too wide for its box, even in the smallest font

// The windows' sans-serif face at `points`; the classic 8.25 pt unless told otherwise.
QFont UiFont(double points = 8.25, bool bold = false);

// Sets the background a widget paints behind its children.
void SetBackground(QWidget* widget, const QColor& colour);
// Sets the base (text field) and text colours of a line edit or label.
void SetBaseColour(QWidget* widget, const QColor& colour);
void SetTextColour(QWidget* widget, const QColor& colour);

// Moves a top-level window so that its frame stands in the middle of its screen.
void CenterOnScreen(QWidget* window);
// Shows a window that may be hidden or behind others and gives it the focus.
void BringToFront(QWidget* window);

}  // namespace qib2::ui
