#pragma once
// The program's pictures, drawn for it as SVG and compiled into the binary.

#include <QIcon>
#include <QString>

namespace qib2::ui {

inline const QString kIconAsset = QStringLiteral(":/qib2/icon.svg");
inline const QString kPortraitAsset = QStringLiteral(":/qib2/satellite_portrait.svg");
inline const QString kBoardLayoutAsset = QStringLiteral(":/qib2/board_layout.svg");

// Registers the compiled-in assets; safe to call more than once.
void InitAssets();

// The satellite icon at the sizes a title bar and a task bar ask for.
QIcon ProgramIcon();

}  // namespace qib2::ui
