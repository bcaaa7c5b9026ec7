#include "ui/recent_captures.h"

#include <QSettings>

namespace qib2::ui {
QStringList RecentCaptures::Paths() const {
  QStringList paths = settings_.value(key_).toStringList();
  paths.removeAll(QString());
  return paths.mid(0, kMaxCaptures);
}

void RecentCaptures::Add(const QString& path) {
  QStringList paths = Paths();
  paths.removeAll(path);
  paths.prepend(path);
  settings_.setValue(key_, paths.mid(0, kMaxCaptures));
  settings_.sync();
}

}  // namespace qib2::ui
