#include "ui/dialog_parts.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QStandardPaths>

namespace qib2::ui {

QString DefaultRecordingFolder() {
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

QHBoxLayout* FolderRow(QWidget* dialog, QLineEdit* folder, const char* browse_name) {
  auto* browse = Named(new QPushButton(QStringLiteral("Browse...")), browse_name);
  QObject::connect(browse, &QPushButton::clicked, dialog, [dialog, folder] {
    const QString chosen = QFileDialog::getExistingDirectory(dialog, QStringLiteral("Recording Folder"), folder->text());
    if (!chosen.isEmpty()) folder->setText(chosen);
  });
  auto* row = new QHBoxLayout;
  row->addWidget(folder, 1);
  row->addWidget(browse);
  return row;
}

void MakeProblemLine(QLabel* problem) {
  problem->setStyleSheet(QStringLiteral("color: #b00000"));
  problem->setWordWrap(true);
  problem->hide();
}

}  // namespace qib2::ui
