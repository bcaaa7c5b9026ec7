#include "ui/limits_window.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "beacon/channel_table.h"
#include "ui/assets.h"
#include "ui/close_keys.h"
#include "ui/window_style.h"

namespace qib2::ui {
namespace {

// Columns of the whole-load list; a row activated on the Last column goes to the last violation.
enum WholeColumn : int { kChannel, kFirst, kLast, kCount, kWorst };

QString ChannelName(int k) {
  const auto& channel = ChannelAt(k);
  return QStringLiteral("%1 %2").arg(k).arg(
      QString::fromUtf8(channel.caption.data(), static_cast<qsizetype>(channel.caption.size())));
}

QString Unit(int k) {
  const auto& channel = ChannelAt(k);
  return QString::fromUtf8(channel.unit.data(), static_cast<qsizetype>(channel.unit.size()));
}

QString WithUnit(const QString& value, int k) {
  const QString unit = Unit(k);
  return unit.isEmpty() ? value : value + u' ' + unit;
}

QString Plural(qsizetype count, const char* noun) {
  return QStringLiteral("%1 %2%3").arg(count).arg(QLatin1String(noun)).arg(count == 1 ? QString() : QStringLiteral("s"));
}

QString StateText(LimitState state) { return LimitSymbol(state) + u' ' + QLatin1String(LimitStateName(state)); }

QTableWidget* AddTable(QWidget* parent, const char* name, const QStringList& headers) {
  auto* table = new QTableWidget(0, static_cast<int>(headers.size()), parent);
  table->setObjectName(QLatin1String(name));
  table->setHorizontalHeaderLabels(headers);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->verticalHeader()->setVisible(false);
  table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  table->horizontalHeader()->setStretchLastSection(true);
  return table;
}

void SetRow(QTableWidget* table, int row, const QStringList& cells) {
  for (int column = 0; column < cells.size(); ++column) table->setItem(row, column, new QTableWidgetItem(cells[column]));
}

QLabel* AddTitle(QVBoxLayout* layout, const QString& text, const char* name) {
  auto* label = new QLabel(text);
  label->setObjectName(QLatin1String(name));
  label->setFont(UiFont(8.25, true));
  layout->addWidget(label);
  return label;
}

}  // namespace

LimitsWindow::LimitsWindow(LimitNotices& notices, const TextFormats& formats) : notices_(notices), formats_(formats) {
  setObjectName(QStringLiteral("LimitsWindow"));
  setWindowTitle(QStringLiteral("Limits"));
  setWindowIcon(ProgramIcon());
  setAttribute(Qt::WA_DeleteOnClose);
  CloseOnEscapeOrCtrlW(this);
  setFont(UiFont());
  resize(720, 600);

  auto* layout = new QVBoxLayout(this);
  source_ = new QLabel(this);
  source_->setObjectName(QStringLiteral("LimitsSource"));
  source_->setTextFormat(Qt::PlainText);
  layout->addWidget(source_);

  beacon_title_ = AddTitle(layout, QStringLiteral("This beacon"), "BeaconTitle");
  beacon_ = AddTable(this, "BeaconOutOfLimits",
                     {QStringLiteral("Channel"), QStringLiteral("Value"), QStringLiteral("State"), QStringLiteral("Threshold")});
  layout->addWidget(beacon_, 2);

  whole_title_ = AddTitle(layout, QStringLiteral("Whole capture"), "WholeTitle");
  whole_table_ = AddTable(this, "WholeOutOfLimits",
                          {QStringLiteral("Channel"), QStringLiteral("First"), QStringLiteral("Last"), QStringLiteral("Beacons"),
                           QStringLiteral("Worst")});
  whole_table_->setToolTip(
      QStringLiteral("Enter or a double click goes to the first violation, on the Last column "
                     "to the last"));
  layout->addWidget(whole_table_, 3);
  // Enter and a double click both activate a row.
  connect(whole_table_, &QTableWidget::cellActivated, this, [this](int row, int column) { GoToWhole(row, column == kLast); });
  whole_table_->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* first = new QAction(QStringLiteral("Go to &First Violation"), whole_table_);
  first->setObjectName(QStringLiteral("GoToFirstViolation"));
  connect(first, &QAction::triggered, this, [this] { GoToWhole(whole_table_->currentRow(), false); });
  auto* last = new QAction(QStringLiteral("Go to &Last Violation"), whole_table_);
  last->setObjectName(QStringLiteral("GoToLastViolation"));
  connect(last, &QAction::triggered, this, [this] { GoToWhole(whole_table_->currentRow(), true); });
  whole_table_->addActions({first, last});

  AddTitle(layout, QStringLiteral("Notices"), "NoticesTitle");
  notices_table_ = AddTable(this, "Notices",
                            {QStringLiteral("Channel"), QStringLiteral("State"), QStringLiteral("Threshold"),
                             QStringLiteral("Beacon"), QStringLiteral("FCPU time"), QStringLiteral("Value")});
  layout->addWidget(notices_table_, 2);
  connect(notices_table_, &QTableWidget::cellActivated, this, [this](int row, int) {
    if (row >= 0 && static_cast<std::size_t>(row) < notices_.Pending().size()) {
      GoTo(notices_.Pending()[static_cast<std::size_t>(row)].beacon);
    }
  });
  auto* buttons = new QHBoxLayout;
  acknowledge_ = new QPushButton(QStringLiteral("&Acknowledge"), this);
  acknowledge_->setObjectName(QStringLiteral("Acknowledge"));
  acknowledge_all_ = new QPushButton(QStringLiteral("Acknowledge A&ll"), this);
  acknowledge_all_->setObjectName(QStringLiteral("AcknowledgeAll"));
  buttons->addStretch();
  buttons->addWidget(acknowledge_);
  buttons->addWidget(acknowledge_all_);
  layout->addLayout(buttons);
  connect(acknowledge_, &QPushButton::clicked, this, [this] {
    if (const int row = notices_table_->currentRow(); row >= 0) notices_.Acknowledge(static_cast<std::size_t>(row));
  });
  connect(acknowledge_all_, &QPushButton::clicked, &notices_, &LimitNotices::AcknowledgeAll);
  connect(&notices_, &LimitNotices::Changed, this, &LimitsWindow::ShowNotices);
  connect(notices_table_, &QTableWidget::currentCellChanged, this, [this](int row) { acknowledge_->setEnabled(row >= 0); });
  ShowNotices();
}

void LimitsWindow::ShowSource(const QString& text) { source_->setText(text); }

void LimitsWindow::ShowBeacon(std::int64_t n, const std::vector<ChannelVerdict>& out, const RecordTexts& texts) {
  beacon_title_->setText(
      n > 0 ? QStringLiteral("Beacon #%1: %2 out of limits").arg(n).arg(Plural(static_cast<qsizetype>(out.size()), "channel"))
            : QStringLiteral("No beacon shown"));
  beacon_->setRowCount(static_cast<int>(out.size()));
  for (int row = 0; row < beacon_->rowCount(); ++row) {
    const ChannelVerdict& v = out[static_cast<std::size_t>(row)];
    SetRow(beacon_, row,
           {ChannelName(v.channel), WithUnit(QString::fromStdString(texts[static_cast<std::size_t>(v.channel)]), v.channel),
            StateText(v.verdict.state), ThresholdText(v.verdict.threshold, formats_)});
  }
}

void LimitsWindow::ShowWhole(const std::vector<LimitViolation>& violations, const QString& what) {
  whole_ = violations;
  // The beacon number as the read-out shows it, and its FCPU date-time as the window does.
  const auto BeaconText = [this](std::int64_t n, std::int32_t fcpu_time) {
    return QStringLiteral("#%1  %2").arg(n).arg(QString::fromStdString(formats_.DateTimeText(fcpu_time)));
  };
  whole_title_->setText(
      QStringLiteral("%1: %2 out of limits").arg(what, Plural(static_cast<qsizetype>(violations.size()), "channel")));
  whole_table_->setRowCount(static_cast<int>(whole_.size()));
  for (int row = 0; row < whole_table_->rowCount(); ++row) {
    const LimitViolation& v = whole_[static_cast<std::size_t>(row)];
    SetRow(whole_table_, row,
           {ChannelName(v.channel), BeaconText(v.first_beacon, v.first_fcpu_time), BeaconText(v.last_beacon, v.last_fcpu_time),
            QString::number(v.count),
            QStringLiteral("%1 (%2 %3)")
                .arg(WithUnit(QString::fromStdString(formats_.Fixed2(v.worst_value)), v.channel), StateText(v.worst.state),
                     ThresholdText(v.worst.threshold, formats_))});
  }
}

void LimitsWindow::GoToWhole(int row, bool last) {
  if (row < 0 || static_cast<std::size_t>(row) >= whole_.size()) return;
  const LimitViolation& v = whole_[static_cast<std::size_t>(row)];
  GoTo(last ? v.last_beacon : v.first_beacon);
}

void LimitsWindow::ShowNotices() {
  const std::vector<LimitNotice>& pending = notices_.Pending();
  notices_table_->setRowCount(static_cast<int>(pending.size()));
  for (int row = 0; row < notices_table_->rowCount(); ++row) {
    const LimitNotice& notice = pending[static_cast<std::size_t>(row)];
    SetRow(notices_table_, row,
           {ChannelName(notice.channel), StateText(notice.verdict.state), ThresholdText(notice.verdict.threshold, formats_),
            QString::number(notice.beacon), QString::fromStdString(formats_.DateTimeText(notice.fcpu_time)),
            WithUnit(QString::fromStdString(formats_.Fixed2(notice.value)), notice.channel)});
  }
  acknowledge_->setEnabled(notices_table_->currentRow() >= 0);
  acknowledge_all_->setEnabled(!pending.empty());
}

}  // namespace qib2::ui
