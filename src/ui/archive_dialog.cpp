#include "ui/archive_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "archive/archive_location.h"

namespace qib2::ui {
namespace {

const QStringList kArchiveFilters = {QStringLiteral("Archives (*.db *.sqlite *.sqlite3)"), QStringLiteral("All Files (*)")};

}  // namespace

ArchiveDialog::ArchiveDialog(QWidget* parent, Purpose purpose, const QStringList& recent, const QString& station)
    : QDialog(parent), purpose_(purpose) {
  setObjectName(QStringLiteral("ArchiveDialog"));
  setWindowTitle(purpose == Purpose::kOpen ? QStringLiteral("Open Archive") : QStringLiteral("Import Captures into Archive"));

  location_ = new QComboBox(this);
  location_->setObjectName(QStringLiteral("ArchiveLocation"));
  location_->setEditable(true);
  location_->setInsertPolicy(QComboBox::NoInsert);
  location_->addItems(recent);
  location_->setMinimumContentsLength(48);
  auto* browse = new QPushButton(QStringLiteral("Browse..."), this);
  browse->setObjectName(QStringLiteral("ArchiveBrowse"));
  auto* row = new QHBoxLayout;
  row->addWidget(location_, 1);
  row->addWidget(browse);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Archive:"), row);
  auto* hint = new QLabel(
      QStringLiteral("A SQLite file%1, or postgresql://user@host:port/dbname\n(the password from PGPASSWORD or ~/.pgpass)")
          .arg(purpose == Purpose::kImport ? QStringLiteral(" (made if missing)") : QString()),
      this);
  hint->setEnabled(false);
  form->addRow(QString(), hint);
  if (purpose == Purpose::kImport) {
    station_ = new QLineEdit(station, this);
    station_->setObjectName(QStringLiteral("ArchiveStation"));
    station_->setPlaceholderText(QStringLiteral("optional, such as DL1AA"));
    form->addRow(QStringLiteral("Station:"), station_);
  }
  problem_ = new QLabel(this);
  problem_->setObjectName(QStringLiteral("ArchiveProblem"));
  problem_->setStyleSheet(QStringLiteral("color: #b00000"));
  problem_->setTextFormat(Qt::PlainText);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  ok_->setText(purpose == Purpose::kOpen ? QStringLiteral("Open") : QStringLiteral("Import"));
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(problem_);
  layout->addWidget(buttons);

  connect(browse, &QPushButton::clicked, this, &ArchiveDialog::Browse);
  connect(location_, &QComboBox::editTextChanged, this, &ArchiveDialog::CheckLocation);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  CheckLocation();
}

ArchiveChoice ArchiveDialog::Choice() const {
  return {location_->currentText().trimmed(), station_ ? station_->text().trimmed() : QString()};
}

void ArchiveDialog::Browse() {
  QFileDialog dialog(this);
  dialog.setObjectName(QStringLiteral("ArchiveFileDialog"));
  dialog.setNameFilters(kArchiveFilters);
  if (purpose_ == Purpose::kOpen) {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
  } else {
    // An archive is added to, never replaced: choosing an existing one is no overwrite.
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setDefaultSuffix(QStringLiteral("db"));
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  location_->setEditText(dialog.selectedFiles().front());
}

void ArchiveDialog::CheckLocation() {
  const QString text = location_->currentText().trimmed();
  const ParsedArchiveLocation parsed = ParseArchiveLocation(text);
  // An empty field needs no words: the button says enough.
  problem_->setText(text.isEmpty() ? QString() : parsed.error);
  problem_->setVisible(!problem_->text().isEmpty());
  ok_->setEnabled(parsed.location.has_value());
}

ArchiveChoice ChooseArchive(QWidget* parent, ArchiveDialog::Purpose purpose, const QStringList& recent, const QString& station) {
  ArchiveDialog dialog(parent, purpose, recent, station);
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.Choice();
}

}  // namespace qib2::ui
