#pragma once
// File > Recent Captures: the last eight captures opened, newest first, kept between runs. The
// archives opened or imported into are kept the same way under a key of their own.

#include <QString>
#include <QStringList>
#include <utility>

class QSettings;

namespace qib2::ui {

class RecentCaptures {
 public:
  static constexpr int kMaxCaptures = 8;

  explicit RecentCaptures(QSettings& settings, QString key = QStringLiteral("recentCaptures"))
      : settings_(settings), key_(std::move(key)) {}

  QStringList Paths() const;
  // Puts `path` first; an older entry of the same path goes, the ninth falls off.
  void Add(const QString& path);

 private:
  QSettings& settings_;
  QString key_;
};

}  // namespace qib2::ui
