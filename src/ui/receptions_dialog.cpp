#include "ui/receptions_dialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>
#include <utility>

#include "ui/receptions_model.h"

namespace qib2::ui {

void ShowReceptionsDialog(QWidget* parent, const QString& heading, std::vector<BeaconReception> receptions) {
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("ReceptionsWindow"));
  dialog.setWindowTitle(QStringLiteral("Receptions"));
  auto* layout = new QVBoxLayout(&dialog);
  auto* label = new QLabel(heading, &dialog);
  label->setObjectName(QStringLiteral("ReceptionsHeading"));
  label->setTextFormat(Qt::PlainText);
  layout->addWidget(label);
  auto* model = new ReceptionsModel(&dialog);
  model->SetReceptions(std::move(receptions));
  auto* list = new QTableView(&dialog);
  list->setObjectName(QStringLiteral("ReceptionsList"));
  list->setModel(model);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->verticalHeader()->hide();
  list->horizontalHeader()->setStretchLastSection(true);
  list->resizeColumnsToContents();
  list->setMinimumSize(640, 200);
  layout->addWidget(list);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  dialog.exec();
}

}  // namespace qib2::ui
