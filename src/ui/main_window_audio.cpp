// MainWindow's receptions from audio: File > Receive from Sound Card... and File > Decode Audio
// File..., both through Dire Wolf into the live reception; File > Disconnect stops either.

#include <QAction>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>

#include "ui/audio_reception.h"
#include "ui/main_window.h"

namespace qib2::ui {
namespace {

// Cancelling gives an empty path, which MenuFileDecodeAudio takes as no choice. The filter names
// both letter cases because file name matching can be case-sensitive.
QString ChooseAudioFile(QWidget* parent) {
  return QFileDialog::getOpenFileName(parent, QStringLiteral("Decode Audio File"), {},
                                      QStringLiteral("Audio files (*.wav *.flac *.WAV *.FLAC);;All files (*)"));
}

QAction* AddAudioAction(QMenu* menu, const char* name, const QString& text) {
  QAction* action = menu->addAction(text);
  action->setObjectName(QLatin1String(name));
  return action;
}

}  // namespace

void MainWindow::BuildAudioActions(QMenu* file) {
  // A chooser set before the menus are built is kept; the file dialog is only the default.
  if (!choose_audio_file_) choose_audio_file_ = ChooseAudioFile;
  // The access keys n here and u below are letters that no other File entry uses.
  sound_card_action_ = AddAudioAction(file, "MenuFileSoundCard", QStringLiteral("Receive from Sou&nd Card..."));
  connect(sound_card_action_, &QAction::triggered, this, &MainWindow::MenuFileSoundCard);
  decode_audio_action_ = AddAudioAction(file, "MenuFileDecodeAudio", QStringLiteral("Decode A&udio File..."));
  connect(decode_audio_action_, &QAction::triggered, this, &MainWindow::MenuFileDecodeAudio);
}

void MainWindow::MenuFileSoundCard() {
  if (session_->IsBusy() || Live().IsActive()) return;
  if (const std::optional<SoundCardChoice> choice = AskForSoundCard(*settings_, this)) ReceiveFromSoundCard(*choice);
}

void MainWindow::ReceiveFromSoundCard(const SoundCardChoice& choice) {
  // Tested again because callers can come here without passing through the menu.
  if (session_->IsBusy() || Live().IsActive()) return;
  audio_->ReceiveFromDevice(choice.device, choice.modem, choice.record_dir);
}

void MainWindow::MenuFileDecodeAudio() {
  if (session_->IsBusy() || Live().IsActive()) return;
  // Calling an empty std::function would throw, so an unset chooser counts as a cancelled dialog.
  const QString path = choose_audio_file_ ? choose_audio_file_(this) : QString();
  if (!path.isEmpty()) DecodeAudioFile(path);
}

void MainWindow::DecodeAudioFile(const QString& path) {
  if (session_->IsBusy() || Live().IsActive()) return;
  // The modem and the folder of the last reception from a sound card.
  const SoundCardChoice last = LastSoundCardChoice(*settings_);
  // An empty text means there is nothing to report, and the status line then keeps what it says.
  const QString problem = audio_->DecodeFile(path, last.modem, last.record_dir);
  if (!problem.isEmpty()) status_line_->setText(problem);
}

// The bar is reached through audio_, which must exist by the time of the call.
const QProgressBar& MainWindow::AudioMeter() const { return audio_->Meter(); }

}  // namespace qib2::ui
