#include "ui/chart/chart_channel_picker.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "beacon/channel_table.h"
#include "ui/chart/chart_channel_texts.h"

namespace qib2::ui {

ChartChannelPicker::ChartChannelPicker(const QString& title, int current, QWidget* parent)
    : QDialog(parent), filter_(new QLineEdit(this)), list_(new QListWidget(this)) {
  setObjectName(QStringLiteral("ChartChannelPicker"));
  setWindowTitle(title);
  filter_->setObjectName(QStringLiteral("ChartChannelFilter"));
  filter_->setPlaceholderText(QStringLiteral("Search caption or unit"));
  filter_->setClearButtonEnabled(true);
  list_->setObjectName(QStringLiteral("ChartChannelList"));
  list_->setSelectionMode(QAbstractItemView::SingleSelection);

  for (int k = kFirstValueChannel; k <= kChannelCount; ++k) {
    QString text = QStringLiteral("%1  %2").arg(k, 3).arg(ChannelCaption(k));
    if (!ChannelUnit(k).isEmpty()) text += QStringLiteral("  [%1]").arg(ChannelUnit(k));
    auto* item = new QListWidgetItem(text, list_);
    item->setData(Qt::UserRole, k);
    if (k == current) list_->setCurrentItem(item);
  }

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(filter_, &QLineEdit::textChanged, this, &ChartChannelPicker::ApplyFilter);
  // Enter in the filter takes the row the filter left selected.
  connect(filter_, &QLineEdit::returnPressed, this, [this] {
    if (SelectedChannel() != 0) accept();
  });
  connect(list_, &QListWidget::itemActivated, this, &QDialog::accept);
  connect(list_, &QListWidget::currentItemChanged, this,
          [buttons, this] { buttons->button(QDialogButtonBox::Ok)->setEnabled(SelectedChannel() != 0); });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(filter_);
  layout->addWidget(list_);
  layout->addWidget(buttons);
  resize(360, 480);
  filter_->installEventFilter(this);
  filter_->setFocus();
}

bool ChartChannelPicker::eventFilter(QObject* watched, QEvent* event) {
  // The cursor keys of the search field step through the rows it leaves shown, and the field
  // keeps the focus, so typing narrows on.
  if (watched != filter_ || event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  const int key = static_cast<QKeyEvent*>(event)->key();
  if (key != Qt::Key_Down && key != Qt::Key_Up && key != Qt::Key_PageDown && key != Qt::Key_PageUp) return false;
  // The list moves its current row itself, over hidden rows, as if it had the focus.
  QKeyEvent copy(QEvent::KeyPress, key, Qt::NoModifier);
  QCoreApplication::sendEvent(list_, &copy);
  return true;
}

int ChartChannelPicker::SelectedChannel() const {
  const QListWidgetItem* item = list_->currentItem();
  if (!item || item->isHidden()) return 0;
  return item->data(Qt::UserRole).toInt();
}

void ChartChannelPicker::ApplyFilter(const QString& text) {
  const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  QListWidgetItem* first_shown = nullptr;
  for (int row = 0; row < list_->count(); ++row) {
    QListWidgetItem* item = list_->item(row);
    const bool shown = std::all_of(words.begin(), words.end(),
                                   [&](const QString& word) { return item->text().contains(word, Qt::CaseInsensitive); });
    item->setHidden(!shown);
    if (shown && !first_shown) first_shown = item;
  }
  QListWidgetItem* current = list_->currentItem();
  if (!current || current->isHidden()) list_->setCurrentItem(first_shown);
}

int ChooseChannel(QWidget* parent, const QString& title, int current) {
  ChartChannelPicker picker(title, current, parent);
  return picker.exec() == QDialog::Accepted ? picker.SelectedChannel() : 0;
}

}  // namespace qib2::ui
