#include "ui/sound_card_dialog.h"

#include <QAudioDevice>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMediaDevices>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/dialog_parts.h"

namespace qib2::ui {
namespace {

// Settings keys of the last choice.
constexpr char kDeviceKey[] = "audio/device";
constexpr char kModemKey[] = "audio/modem";
constexpr char kFolderKey[] = "audio/record_dir";

// Each modem as ParseModem reads it, and as the list shows it.
struct ModemItem {
  const char* key;
  const char* caption;
};
constexpr ModemItem kModems[] = {
    {"1200", "1200 baud AFSK"}, {"9600", "9600 baud G3RUH"}, {"auto", "Both (the speed is not known beforehand)"}};

// Qt's ALSA back end names devices as ALSA does; its PulseAudio back end (and PipeWire's
// compatible server) by the source's name, which ALSA's pulse plugin takes as pulse:SOURCE.
QString AlsaName(const QByteArray& id) {
  const QString name = QString::fromUtf8(id);
  if (name == QLatin1String("default") || name.contains(u':')) return name;
  return QStringLiteral("pulse:") + name;
}

}  // namespace

std::vector<CaptureDevice> CaptureDevices() {
  std::vector<CaptureDevice> devices{{QStringLiteral("Default (the sound server's source)"), QStringLiteral("default")}};
  for (const QAudioDevice& input : QMediaDevices::audioInputs()) {
    const QString alsa = AlsaName(input.id());
    if (alsa == QLatin1String("default")) continue;
    devices.push_back({input.description() + QStringLiteral(" (") + alsa + u')', alsa});
  }
  return devices;
}

SoundCardChoice LastSoundCardChoice(const QSettings& settings) {
  return SoundCardChoice{
      .device = settings.value(QLatin1String(kDeviceKey), QStringLiteral("default")).toString(),
      .modem = ParseModem(settings.value(QLatin1String(kModemKey)).toString()).value_or(Modem::k1200),
      .record_dir = settings.value(QLatin1String(kFolderKey), DefaultRecordingFolder()).toString(),
  };
}

SoundCardDialog::SoundCardDialog(QSettings& settings, QWidget* parent)
    : QDialog(parent),
      settings_(settings),
      device_(Named(new QComboBox, "AudioDevice")),
      modem_(Named(new QComboBox, "AudioModem")),
      folder_(Named(new QLineEdit, "AudioRecordDir")),
      problem_(Named(new QLabel, "AudioProblem")) {
  setObjectName(QStringLiteral("SoundCardDialog"));
  setWindowTitle(QStringLiteral("Receive from Sound Card"));

  // Editable: an ALSA name Qt does not list (plughw:1,0) can be typed.
  device_->setEditable(true);
  for (const CaptureDevice& device : CaptureDevices()) device_->addItem(device.description, device.alsa_name);
  device_->setAccessibleName(QStringLiteral("Capture device"));
  for (const ModemItem& modem : kModems) modem_->addItem(QLatin1String(modem.caption), QLatin1String(modem.key));
  modem_->setAccessibleName(QStringLiteral("Modem"));
  folder_->setAccessibleName(QStringLiteral("Recording folder"));
  MakeProblemLine(problem_);

  auto* fields = new QFormLayout;
  fields->addRow(QStringLiteral("&Device:"), device_);
  fields->addRow(QStringLiteral("&Modem:"), modem_);
  QHBoxLayout* folder_row = FolderRow(this, folder_, "AudioRecordDirBrowse");
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Receive"));
  connect(buttons, &QDialogButtonBox::accepted, this, &SoundCardDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &SoundCardDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("The receiver's audio, decoded by Dire Wolf (Debian package direwolf):")));
  layout->addLayout(fields);
  layout->addWidget(new QLabel(QStringLiteral("Recording folder (QIB2_<UTC date and time>.kss and its CSV):")));
  layout->addLayout(folder_row);
  layout->addWidget(problem_);
  layout->addWidget(buttons);
  Load();
}

void SoundCardDialog::Load() {
  const SoundCardChoice last = LastSoundCardChoice(settings_);
  const int listed = device_->findData(last.device);
  if (listed >= 0) {
    device_->setCurrentIndex(listed);
  } else {
    device_->setCurrentText(last.device);
  }
  modem_->setCurrentIndex(std::max(0, modem_->findData(settings_.value(QLatin1String(kModemKey), QStringLiteral("1200")))));
  folder_->setText(last.record_dir);
}

void SoundCardDialog::Save(const SoundCardChoice& choice) {
  settings_.setValue(QLatin1String(kDeviceKey), choice.device);
  settings_.setValue(QLatin1String(kModemKey), modem_->currentData());
  settings_.setValue(QLatin1String(kFolderKey), choice.record_dir);
  settings_.sync();
}

std::optional<SoundCardChoice> SoundCardDialog::Choice(QString* problem) const {
  const auto fail = [&](const QString& why) -> std::optional<SoundCardChoice> {
    if (problem) *problem = why;
    return std::nullopt;
  };
  // A listed device's ALSA name, or the name typed in.
  const int listed = device_->findText(device_->currentText());
  const QString device = (listed >= 0 ? device_->itemData(listed).toString() : device_->currentText()).trimmed();
  if (device.isEmpty()) return fail(QStringLiteral("Choose a capture device, or give an ALSA name such as plughw:1,0."));
  const std::optional<Modem> modem = ParseModem(modem_->currentData().toString());
  if (!modem) return fail(QStringLiteral("Choose a modem."));
  const QString folder = folder_->text().trimmed();
  if (!QFileInfo(folder).isDir()) return fail(QStringLiteral("The recording folder %1 is not a folder.").arg(folder));
  return SoundCardChoice{.device = device, .modem = *modem, .record_dir = folder};
}

void SoundCardDialog::accept() {
  QString problem;
  const std::optional<SoundCardChoice> choice = Choice(&problem);
  if (!choice) {
    problem_->setText(problem);
    problem_->show();
    return;
  }
  Save(*choice);
  QDialog::accept();
}

std::optional<SoundCardChoice> AskForSoundCard(QSettings& settings, QWidget* parent) {
  SoundCardDialog dialog(settings, parent);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Choice();
}

}  // namespace qib2::ui
