#include "ui/connect_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSerialPortInfo>
#include <QSpinBox>
#include <QVBoxLayout>

#include "ui/dialog_parts.h"

namespace qib2::ui {
namespace {

constexpr int kBaudRates[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

// Settings keys of the last choice.
constexpr char kKindKey[] = "live/kind";
constexpr char kHostKey[] = "live/host";
constexpr char kPortKey[] = "live/port";
constexpr char kDeviceKey[] = "live/device";
constexpr char kBaudKey[] = "live/baud";
constexpr char kFolderKey[] = "live/record_dir";

}  // namespace

ConnectDialog::ConnectDialog(QSettings& settings, QWidget* parent)
    : QDialog(parent),
      settings_(settings),
      tcp_(Named(new QRadioButton(QStringLiteral("KISS over TCP")), "TncTcp")),
      serial_(Named(new QRadioButton(QStringLiteral("Serial port")), "TncSerial")),
      host_(Named(new QLineEdit, "TncHost")),
      port_(Named(new QSpinBox, "TncPort")),
      device_(Named(new QComboBox, "TncDevice")),
      baud_(Named(new QComboBox, "TncBaud")),
      folder_(Named(new QLineEdit, "RecordDir")),
      problem_(Named(new QLabel, "ConnectProblem")) {
  setObjectName(QStringLiteral("ConnectDialog"));
  setWindowTitle(QStringLiteral("Connect to TNC"));

  port_->setRange(1, 65535);
  device_->setEditable(true);
  for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts()) device_->addItem(port.systemLocation());
  baud_->setEditable(true);
  for (const int rate : kBaudRates) baud_->addItem(QString::number(rate));
  MakeProblemLine(problem_);

  auto* tcp_fields = new QFormLayout;
  tcp_fields->addRow(QStringLiteral("Host:"), host_);
  tcp_fields->addRow(QStringLiteral("Port:"), port_);
  auto* serial_fields = new QFormLayout;
  serial_fields->addRow(QStringLiteral("Device:"), device_);
  serial_fields->addRow(QStringLiteral("Baud:"), baud_);
  QHBoxLayout* folder_row = FolderRow(this, folder_, "RecordDirBrowse");
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Connect"));
  connect(buttons, &QDialogButtonBox::accepted, this, &ConnectDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &ConnectDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tcp_);
  layout->addLayout(tcp_fields);
  layout->addWidget(serial_);
  layout->addLayout(serial_fields);
  layout->addWidget(new QLabel(QStringLiteral("Recording folder (QIB2_<UTC date and time>.kss and its CSV):")));
  layout->addLayout(folder_row);
  layout->addWidget(problem_);
  layout->addWidget(buttons);

  connect(tcp_, &QRadioButton::toggled, this, &ConnectDialog::ShowKind);
  Load();
  ShowKind();
}

void ConnectDialog::ShowKind() {
  const bool tcp = tcp_->isChecked();
  host_->setEnabled(tcp);
  port_->setEnabled(tcp);
  device_->setEnabled(!tcp);
  baud_->setEnabled(!tcp);
}

void ConnectDialog::Load() {
  const bool serial = settings_.value(QLatin1String(kKindKey)).toString() == QStringLiteral("serial");
  (serial ? serial_ : tcp_)->setChecked(true);
  host_->setText(settings_.value(QLatin1String(kHostKey), QStringLiteral("127.0.0.1")).toString());
  port_->setValue(settings_.value(QLatin1String(kPortKey), kDefaultKissPort).toInt());
  device_->setCurrentText(settings_.value(QLatin1String(kDeviceKey), QStringLiteral("/dev/ttyUSB0")).toString());
  baud_->setCurrentText(QString::number(settings_.value(QLatin1String(kBaudKey), kDefaultBaud).toInt()));
  folder_->setText(settings_.value(QLatin1String(kFolderKey), DefaultRecordingFolder()).toString());
}

void ConnectDialog::Save(const ReceptionOptions& choice) {
  settings_.setValue(QLatin1String(kKindKey), choice.tnc.IsSerial() ? QStringLiteral("serial") : QStringLiteral("tcp"));
  if (choice.tnc.IsSerial()) {
    settings_.setValue(QLatin1String(kDeviceKey), choice.tnc.device);
    settings_.setValue(QLatin1String(kBaudKey), choice.tnc.baud);
  } else {
    settings_.setValue(QLatin1String(kHostKey), choice.tnc.host);
    settings_.setValue(QLatin1String(kPortKey), choice.tnc.port);
  }
  settings_.setValue(QLatin1String(kFolderKey), choice.record_dir);
  settings_.sync();
}

std::optional<ReceptionOptions> ConnectDialog::Choice(QString* problem) const {
  const auto fail = [&](const QString& why) -> std::optional<ReceptionOptions> {
    if (problem) *problem = why;
    return std::nullopt;
  };
  ParsedTncAddress parsed;
  if (tcp_->isChecked()) {
    const QString host = host_->text().trimmed();
    if (host.isEmpty()) return fail(QStringLiteral("Give the TNC's host name or address."));
    const QString shown_host = host.contains(u':') ? u'[' + host + u']' : host;
    parsed = ParseTncAddress(shown_host + u':' + QString::number(port_->value()));
  } else {
    bool ok = false;
    const int baud = baud_->currentText().trimmed().toInt(&ok);
    if (!ok || baud <= 0) return fail(QStringLiteral("The baud rate must be a positive number."));
    const QString device = device_->currentText().trimmed();
    if (!device.startsWith(u'/')) return fail(QStringLiteral("Give the serial device's path, such as /dev/ttyUSB0."));
    parsed = ParseTncAddress(device, baud);
  }
  if (!parsed.address) return fail(parsed.error);
  const QString folder = folder_->text().trimmed();
  if (!QFileInfo(folder).isDir()) return fail(QStringLiteral("The recording folder %1 is not a folder.").arg(folder));
  return ReceptionOptions{.tnc = *parsed.address, .record_dir = folder, .reconnect = true};
}

void ConnectDialog::accept() {
  QString problem;
  const std::optional<ReceptionOptions> choice = Choice(&problem);
  if (!choice) {
    problem_->setText(problem);
    problem_->show();
    return;
  }
  Save(*choice);
  QDialog::accept();
}

std::optional<ReceptionOptions> AskForTnc(QSettings& settings, QWidget* parent) {
  ConnectDialog dialog(settings, parent);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Choice();
}

}  // namespace qib2::ui
