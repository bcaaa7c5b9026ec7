#pragma once
// File > Recent Captures: the last eight captures opened, newest first, kept between runs.

#include <QString>
#include <QStringList>

class QSettings;

namespace qib2::ui {

class RecentCaptures {
 public:
  static constexpr int kMaxCaptures = 8;

  explicit RecentCaptures(QSettings& settings) : settings_(settings) {}

  QStringList Paths() const;
  // Puts `path` first; an older entry of the same path goes, the ninth falls off.
  void Add(const QString& path);

 private:
  QSettings& settings_;
};

}  // namespace qib2::ui
