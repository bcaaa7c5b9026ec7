#pragma once
// File > Receptions...: the receptions of the beacon on screen, in a list over ReceptionsModel.

#include <QString>
#include <vector>

#include "archive/archive_receptions.h"

class QWidget;

namespace qib2::ui {

// Shows `receptions` under `heading` until the user closes the dialog.
void ShowReceptionsDialog(QWidget* parent, const QString& heading, std::vector<BeaconReception> receptions);

}  // namespace qib2::ui
