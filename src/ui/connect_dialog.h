#pragma once
// File > Connect to TNC...: where the TNC's KISS stream comes from (a TCP port, or a serial device
// and its baud rate) and the folder the recording goes to. The last choice is kept in the
// window's settings and offered again.

#include <QDialog>
#include <QSettings>
#include <optional>

#include "live/live_reception.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace qib2::ui {

class ConnectDialog : public QDialog {
 public:
  ConnectDialog(QSettings& settings, QWidget* parent);

  // The reception the fields describe, or why they describe none.
  std::optional<ReceptionOptions> Choice(QString* problem = nullptr) const;
  // Closes only on a valid choice, and keeps it for the next time; otherwise says what is wrong.
  void accept() override;

 private:
  void Load();
  void Save(const ReceptionOptions& choice);
  void ShowKind();

  QSettings& settings_;
  QRadioButton* tcp_;
  QRadioButton* serial_;
  QLineEdit* host_;
  QSpinBox* port_;
  QComboBox* device_;
  QComboBox* baud_;
  QLineEdit* folder_;
  QLabel* problem_;
};

// The real dialog; empty when the user cancelled.
std::optional<ReceptionOptions> AskForTnc(QSettings& settings, QWidget* parent);

}  // namespace qib2::ui
