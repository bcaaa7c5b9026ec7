/*
 * Builds the question that precedes sharing and puts it to the operator in a modal box, where
 * ConfirmShare shows exactly the text that ShareSummaryText returns.
 */
#include "ui/share_confirm.h"

#include <QMessageBox>
#include <QPushButton>

namespace qib2::ui {

QString ShareSummaryText(const ShareSummary& summary) {
  const auto beacons = [](std::int64_t n) { return n == 1 ? QStringLiteral("1 beacon") : QStringLiteral("%1 beacons").arg(n); };
  QString text = QStringLiteral("Share %1 of %2 with a reception time to %3:\n%4")
                     .arg(beacons(summary.dated), summary.source)
                     .arg(summary.servers.size() == 1 ? QStringLiteral("this server") : QStringLiteral("these servers"))
                     .arg(summary.servers.join(u'\n'));
  // With 1 dated and 2 undated beacons the text opens with "Share 1 beacon of" and ends with "2
  // beacons without a reception time will not be sent."; with none undated this paragraph is left
  // out.
  if (summary.undated > 0) {
    text += QStringLiteral("\n\n%1 without a reception time will not be sent.").arg(beacons(summary.undated));
  }
  return text;
}

bool ConfirmShare(QWidget* parent, const ShareSummary& summary) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("Share Beacons"), ShareSummaryText(summary), QMessageBox::NoButton,
                  parent);
  box.setObjectName(QStringLiteral("ShareConfirm"));
  // Addresses are shown as they are, even where they look like markup.
  box.setTextFormat(Qt::PlainText);
  QPushButton* send = box.addButton(QStringLiteral("&Share"), QMessageBox::AcceptRole);
  send->setObjectName(QStringLiteral("ShareConfirmSend"));
  // A stray Enter sends nothing.
  box.setDefaultButton(box.addButton(QMessageBox::Cancel));
  box.exec();
  // Escape and closing the box count as Cancel, so they give false too.
  return box.clickedButton() == send;
}

}  // namespace qib2::ui
