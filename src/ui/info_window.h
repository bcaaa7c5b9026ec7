#pragma once
// The Info window: the program's title, author, version and a picture of the satellite.

#include <QString>
#include <QWidget>

namespace qib2::ui {

// "Version 1.1    (March 10, 2013)": four blanks between the number and the date.
QString VersionText();

class InfoWindow : public QWidget {
  Q_OBJECT

 public:
  InfoWindow();
};

}  // namespace qib2::ui
