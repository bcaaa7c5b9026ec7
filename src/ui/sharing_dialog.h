#pragma once
// Settings > Sharing...: whether beacons are shared, the station (callsign and place), the
// satellite's NORAD number and the servers with their tokens, and what each server has answered
// and still has waiting. A token is typed into a password field and never shown again: a saved
// server says only that it has one. Saving checks every field as the command line's options are
// checked and keeps the dialog open, naming the field, while one does not parse.

#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "share/share_settings.h"
#include "ui/sharing.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QTreeWidget;

namespace qib2::ui {

class SharingDialog : public QDialog {
  Q_OBJECT

 public:
  // Writes the settings; false with the reason when they could not be written.
  using Saver = std::function<bool(const ShareSettings& settings, QString& error)>;

  SharingDialog(const ShareSettings& settings, Saver save, QWidget* parent = nullptr);

  // The servers' counts and last answers, and the beacons sent since the window started.
  void ShowResults(const std::vector<ServerResults>& results, std::int64_t sent);
  // The settings the fields give, or why they give none.
  Parsed<ShareSettings> Chosen() const;

 private:
  void AddServer(const QString& address);
  void RemoveServer();
  void FillServers();
  void ShowProblems();
  void SaveAndClose();

  Saver save_;
  std::vector<ShareServer> servers_;
  std::vector<ServerResults> results_;
  QCheckBox* enabled_ = nullptr;
  QLineEdit* callsign_ = nullptr;
  QLineEdit* place_ = nullptr;
  QLineEdit* norad_ = nullptr;
  QTreeWidget* server_list_ = nullptr;
  QLineEdit* address_ = nullptr;
  QLineEdit* token_ = nullptr;
  QLabel* problems_ = nullptr;
  QLabel* sent_ = nullptr;
  QString save_error_;
};

// The text of the place field for saved settings: the locator as typed, else LAT,LON.
QString PlaceText(const ShareSettings& settings);

}  // namespace qib2::ui
