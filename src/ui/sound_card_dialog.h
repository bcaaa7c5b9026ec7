#pragma once
// File > Receive from Sound Card...: the capture device Dire Wolf hears, its modem and the folder
// the recording goes to. The last choice is kept in the window's settings and offered again.

#include <QDialog>
#include <QSettings>
#include <QString>
#include <optional>
#include <vector>

#include "audio/modem_setup.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace qib2::ui {

struct SoundCardChoice {
  QString device;  // an ALSA name: default, plughw:1,0, pulse:SOURCE ...
  Modem modem = Modem::k1200;
  QString record_dir;
};

struct CaptureDevice {
  QString description;  // what the user reads
  QString alsa_name;    // what the audio layer opens
};

// The sound server's default source first, then every capture device Qt Multimedia knows.
std::vector<CaptureDevice> CaptureDevices();

class SoundCardDialog : public QDialog {
 public:
  SoundCardDialog(QSettings& settings, QWidget* parent);

  // The reception the fields describe, or why they describe none.
  std::optional<SoundCardChoice> Choice(QString* problem = nullptr) const;
  // Closes only on a valid choice, and keeps it for the next time; otherwise says what is wrong.
  void accept() override;

 private:
  void Load();
  void Save(const SoundCardChoice& choice);

  QSettings& settings_;
  QComboBox* device_;
  QComboBox* modem_;
  QLineEdit* folder_;
  QLabel* problem_;
};

// The modem and the folder last chosen (or the first defaults), for File > Decode Audio File...
SoundCardChoice LastSoundCardChoice(const QSettings& settings);

// The real dialog; empty when the user cancelled.
std::optional<SoundCardChoice> AskForSoundCard(QSettings& settings, QWidget* parent);

}  // namespace qib2::ui
