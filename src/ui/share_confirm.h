#pragma once
// File > Share Beacons... asks before it sends: how many beacons go, how many stay for want of a
// reception time, and to which servers.

#include <QString>
#include <QStringList>
#include <cstdint>

class QWidget;

namespace qib2::ui {

struct ShareSummary {
  QString source;  // the capture's name or the archive
  std::int64_t dated = 0;
  std::int64_t undated = 0;
  QStringList servers;  // their addresses, never their tokens
};

// What the confirmation says.
QString ShareSummaryText(const ShareSummary& summary);
// Asks the operator; true only when they chose to send.
bool ConfirmShare(QWidget* parent, const ShareSummary& summary);

}  // namespace qib2::ui
