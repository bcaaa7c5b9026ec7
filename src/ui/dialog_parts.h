#pragma once
// Pieces the reception dialogs (Connect to TNC, Receive from Sound Card) are built from alike: a
// recording folder with its Browse... button, and the line that names what is wrong with a choice.

#include <QHBoxLayout>
#include <QLabel>
#include <QLatin1String>
#include <QLineEdit>
#include <QString>
#include <QWidget>

namespace qib2::ui {

template <typename Widget>
Widget* Named(Widget* widget, const char* name) {
  widget->setObjectName(QLatin1String(name));
  return widget;
}

// Where recordings go until the operator chose: the documents folder, else the home folder.
QString DefaultRecordingFolder();

// The folder's field and a Browse... button named `browse_name` that picks a folder into it.
QHBoxLayout* FolderRow(QWidget* dialog, QLineEdit* folder, const char* browse_name);

// A label that shows, in red and wrapped, what is wrong; hidden until there is something.
void MakeProblemLine(QLabel* problem);

}  // namespace qib2::ui
