#include "ui/sharing_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace qib2::ui {
namespace {

enum Column : std::uint8_t { kServer, kToken, kWaiting, kFailed, kLastAnswer, kColumns };

QLineEdit* AddField(QFormLayout* form, const char* name, const QString& label, const QString& text, const QString& placeholder) {
  auto* field = new QLineEdit(text);
  field->setObjectName(QLatin1String(name));
  field->setPlaceholderText(placeholder);
  form->addRow(label, field);
  return field;
}

QPushButton* AddButton(QHBoxLayout* row, const char* name, const QString& text) {
  auto* button = new QPushButton(text);
  button->setObjectName(QLatin1String(name));
  button->setAutoDefault(false);
  row->addWidget(button);
  return button;
}

// "49.73145,8.95564" as typed: a comma says degrees, anything else is a locator.
bool LooksLikeDegrees(const QString& text) { return text.contains(u','); }

}  // namespace

QString PlaceText(const ShareSettings& settings) {
  if (!settings.locator.isEmpty()) return settings.locator;
  if (!settings.location) return {};
  return QStringLiteral("%1,%2").arg(QString::number(settings.location->latitude, 'g', 12),
                                     QString::number(settings.location->longitude, 'g', 12));
}

SharingDialog::SharingDialog(const ShareSettings& settings, Saver save, QWidget* parent)
    : QDialog(parent), save_(std::move(save)), servers_(settings.servers) {
  setObjectName(QStringLiteral("SharingDialog"));
  setWindowTitle(QStringLiteral("Sharing"));
  auto* layout = new QVBoxLayout(this);

  enabled_ = new QCheckBox(QStringLiteral("&Share received beacons with telemetry servers"));
  enabled_->setObjectName(QStringLiteral("SharingEnabled"));
  enabled_->setChecked(settings.enabled);
  layout->addWidget(enabled_);

  auto* form = new QFormLayout;
  callsign_ = AddField(form, "SharingCallsign", QStringLiteral("&Callsign:"), settings.callsign, QStringLiteral("DL1ABC"));
  place_ = AddField(form, "SharingPlace", QStringLiteral("&Place:"), PlaceText(settings),
                    QStringLiteral("latitude,longitude (49.73145,8.95564) or locator (JO62QM)"));
  norad_ = AddField(form, "SharingNorad", QStringLiteral("&NORAD number:"),
                    settings.norad_id ? QString::number(*settings.norad_id) : QString(),
                    QStringLiteral("the satellite's catalogue number"));
  layout->addLayout(form);

  auto* servers_label = new QLabel(QStringLiteral("Ser&vers:"));
  layout->addWidget(servers_label);
  server_list_ = new QTreeWidget;
  server_list_->setObjectName(QStringLiteral("SharingServers"));
  server_list_->setRootIsDecorated(false);
  server_list_->setColumnCount(kColumns);
  server_list_->setHeaderLabels({QStringLiteral("Server"), QStringLiteral("Token"), QStringLiteral("Waiting"),
                                 QStringLiteral("Failed"), QStringLiteral("Last answer")});
  server_list_->header()->setSectionResizeMode(kServer, QHeaderView::Stretch);
  server_list_->header()->setStretchLastSection(false);
  for (const int column : {kToken, kWaiting, kFailed}) {
    server_list_->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
  }
  server_list_->setColumnWidth(kLastAnswer, 180);
  servers_label->setBuddy(server_list_);
  server_list_->setAccessibleName(QStringLiteral("Servers"));
  layout->addWidget(server_list_);

  auto* add_row = new QHBoxLayout;
  address_ = new QLineEdit;
  address_->setObjectName(QStringLiteral("SharingServerAddress"));
  address_->setPlaceholderText(QStringLiteral("https://... or satnogs"));
  token_ = new QLineEdit;
  token_->setObjectName(QStringLiteral("SharingServerToken"));
  token_->setEchoMode(QLineEdit::Password);
  token_->setPlaceholderText(QStringLiteral("token (optional)"));
  // No label stands beside them: a screen reader gets their names from here.
  address_->setAccessibleName(QStringLiteral("Server address to add"));
  token_->setAccessibleName(QStringLiteral("Token of the server to add"));
  add_row->addWidget(address_, 3);
  add_row->addWidget(token_, 2);
  QPushButton* add = AddButton(add_row, "SharingAddServer", QStringLiteral("&Add"));
  QPushButton* satnogs = AddButton(add_row, "SharingAddSatnogs", QStringLiteral("Add SatNOGS &DB"));
  QPushButton* remove = AddButton(add_row, "SharingRemoveServer", QStringLiteral("&Remove"));
  layout->addLayout(add_row);
  connect(add, &QPushButton::clicked, this, [this] { AddServer(address_->text()); });
  connect(satnogs, &QPushButton::clicked, this, [this] { AddServer(QLatin1String(kSatnogsServerName)); });
  connect(remove, &QPushButton::clicked, this, &SharingDialog::RemoveServer);

  problems_ = new QLabel;
  problems_->setObjectName(QStringLiteral("SharingProblems"));
  problems_->setWordWrap(true);
  problems_->setTextFormat(Qt::PlainText);
  problems_->setStyleSheet(QStringLiteral("color: #a00000;"));
  layout->addWidget(problems_);
  sent_ = new QLabel;
  sent_->setObjectName(QStringLiteral("SharingSent"));
  layout->addWidget(sent_);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
  buttons->setObjectName(QStringLiteral("SharingButtons"));
  connect(buttons, &QDialogButtonBox::accepted, this, &SharingDialog::SaveAndClose);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);

  for (QLineEdit* field : {callsign_, place_, norad_}) {
    connect(field, &QLineEdit::textChanged, this, &SharingDialog::ShowProblems);
  }
  connect(enabled_, &QCheckBox::toggled, this, &SharingDialog::ShowProblems);
  resize(640, 400);
  FillServers();
  ShowProblems();
}

Parsed<ShareSettings> SharingDialog::Chosen() const {
  // Every field that does not parse is named at once, one line each, not the first alone.
  ShareSettings settings;
  QStringList errors;
  settings.enabled = enabled_->isChecked();
  settings.servers = servers_;
  if (!callsign_->text().trimmed().isEmpty()) {
    const Parsed<QString> callsign = ParseCallsign(callsign_->text());
    if (callsign.value)
      settings.callsign = *callsign.value;
    else
      errors << callsign.error;
  }
  if (const QString place = place_->text().trimmed(); !place.isEmpty()) {
    const bool degrees = LooksLikeDegrees(place);
    const Parsed<StationLocation> location = degrees ? ParseLocation(place) : ParseLocator(place);
    if (location.value) {
      settings.location = location.value;
      if (!degrees) settings.locator = place;
    } else {
      errors << location.error;
    }
  }
  if (!norad_->text().trimmed().isEmpty()) {
    const Parsed<std::int64_t> norad = ParseNoradId(norad_->text());
    if (norad.value)
      settings.norad_id = norad.value;
    else
      errors << norad.error;
  }
  if (!errors.isEmpty()) return {std::nullopt, errors.join(u'\n')};
  return {std::move(settings), {}};
}

void SharingDialog::AddServer(const QString& address) {
  const Parsed<ShareServer> parsed = ParseServer(address);
  if (!parsed.value) {
    save_error_ = parsed.error;
    ShowProblems();
    return;
  }
  const Parsed<QString> token = ParseToken(token_->text());
  if (!token.value) {
    save_error_ = token.error;
    ShowProblems();
    return;
  }
  ShareServer server = *parsed.value;
  server.token = *token.value;
  // The same address again takes the token typed now, or keeps the one it has.
  auto same = std::find_if(servers_.begin(), servers_.end(), [&](const ShareServer& s) { return s.url == server.url; });
  if (same == servers_.end()) {
    servers_.push_back(server);
  } else if (!server.token.isEmpty()) {
    same->token = server.token;
  }
  address_->clear();
  token_->clear();
  save_error_.clear();
  FillServers();
  ShowProblems();
}

void SharingDialog::RemoveServer() {
  const int row = server_list_->indexOfTopLevelItem(server_list_->currentItem());
  if (row < 0 || row >= static_cast<int>(servers_.size())) return;
  servers_.erase(servers_.begin() + row);
  FillServers();
  ShowProblems();
}

void SharingDialog::ShowResults(const std::vector<ServerResults>& results, std::int64_t sent) {
  results_ = results;
  sent_->setText(QStringLiteral("Sent since the window started: %1").arg(sent));
  FillServers();
}

void SharingDialog::FillServers() {
  const int current = server_list_->indexOfTopLevelItem(server_list_->currentItem());
  server_list_->clear();
  const auto add_row = [&](const QString& name, const QString& token) {
    auto* item = new QTreeWidgetItem(server_list_);
    item->setText(kServer, name);
    item->setText(kToken, token);
    for (const ServerResults& result : results_) {
      if (result.name != name) continue;
      item->setText(kWaiting, QString::number(result.waiting));
      item->setText(kFailed, QString::number(result.failed));
      if (result.last_answer) {
        item->setText(kLastAnswer, result.last_answer->text);
        item->setToolTip(kLastAnswer, result.last_answer->text);
      }
    }
    return item;
  };
  QStringList listed;
  for (const ShareServer& server : servers_) {
    const QString name = ServerDisplayName(server.url);
    add_row(name, server.token.isEmpty() ? QStringLiteral("none") : QStringLiteral("set"));
    listed << name;
  }
  // Beacons still queued for a server no longer listed stay where they are: shown, never sent.
  for (const ServerResults& result : results_) {
    if (listed.contains(result.name) || (result.waiting == 0 && result.failed == 0)) continue;
    QTreeWidgetItem* item = add_row(result.name, QStringLiteral("not listed"));
    item->setDisabled(true);
  }
  if (current >= 0 && current < server_list_->topLevelItemCount()) {
    server_list_->setCurrentItem(server_list_->topLevelItem(current));
  }
}

void SharingDialog::ShowProblems() {
  QStringList lines;
  if (!save_error_.isEmpty()) lines << save_error_;
  const Parsed<ShareSettings> chosen = Chosen();
  if (!chosen.value) {
    lines << chosen.error;
  } else if (!chosen.value->enabled) {
    lines << QStringLiteral("Sharing is off: nothing is sent.");
  } else if (const QStringList missing = chosen.value->Missing(); !missing.isEmpty()) {
    lines << QStringLiteral("Nothing is sent until these are set: ") + missing.join(QStringLiteral(", "));
  }
  problems_->setText(lines.join(u'\n'));
}

void SharingDialog::SaveAndClose() {
  save_error_.clear();
  // A server typed but not added yet is meant to be saved too; one that does not parse stops it.
  if (!address_->text().trimmed().isEmpty()) {
    AddServer(address_->text());
    if (!save_error_.isEmpty()) return;
  }
  const Parsed<ShareSettings> chosen = Chosen();
  if (!chosen.value) {
    ShowProblems();
    return;
  }
  QString error;
  if (save_ && !save_(*chosen.value, error)) {
    save_error_ = QStringLiteral("Not saved: ") + error;
    ShowProblems();
    return;
  }
  accept();
}

}  // namespace qib2::ui
