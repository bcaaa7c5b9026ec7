#pragma once
// The limits the window checks beacons against: none, the shipped default file, or a file the
// user chose. One table for the value boxes, the Limits window and the live notices; the choice
// is kept in the window's settings and taken up again at the next start.

#include <QObject>
#include <QSettings>
#include <QString>
#include <cstdint>

#include "beacon/limits.h"

namespace qib2::ui {

enum class LimitsChoice : std::uint8_t { kNone, kDefault, kFile };

// The shipped limits file for a program in `program_dir`: installed beside the program's data
// (../share/qib2-decoder), else the source tree's samples/ when the program runs from a build
// folder inside it. Empty when neither is there.
QString FindDefaultLimits(const QString& program_dir);

class WindowLimits : public QObject {
  Q_OBJECT

 public:
  // `default_path` is the shipped file, as FindDefaultLimits found it (empty when none).
  WindowLimits(QSettings& settings, QString default_path, QObject* parent = nullptr);

  const LimitsTable& Table() const { return table_; }
  // The limits of channel k, or nullptr when it has none.
  const ChannelLimits* Of(int k) const;
  LimitsChoice Choice() const { return choice_; }
  // The file the limits come from; empty with no limits.
  const QString& Path() const { return path_; }
  const QString& DefaultPath() const { return default_path_; }

  // Each returns what went wrong, empty when the limits were taken; on an error the limits
  // before stay and the choice is not remembered.
  QString UseFile(const QString& path);
  QString UseDefault();
  void UseNone();
  // Takes up the choice the settings remember. A remembered file that no longer reads leaves
  // no limits; the text says why.
  QString Restore();

 signals:
  void Changed();

 private:
  QString Take(LimitsChoice choice, const QString& path);
  void Remember();

  QSettings& settings_;
  QString default_path_;
  LimitsChoice choice_ = LimitsChoice::kNone;
  QString path_;
  LimitsTable table_;
};

}  // namespace qib2::ui
