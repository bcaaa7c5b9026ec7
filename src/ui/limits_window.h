#pragma once
// The Limits window: the channels out of limits in the beacon shown, each channel's violations
// over the whole capture or archive shown, and the notices of a live reception until they are
// acknowledged. A window of its own, as Info and Board Layout are: the main window's controls
// keep their fixed places, and the lists want room the grid does not have.

#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

#include "beacon/limit_summary.h"
#include "texts/text_formats.h"
#include "ui/limit_marks.h"
#include "ui/limit_notices.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace qib2::ui {

class LimitsWindow : public QWidget {
  Q_OBJECT

 public:
  // Both outlive the window.
  LimitsWindow(LimitNotices& notices, const TextFormats& formats);

  // Where the limits come from, or that there are none.
  void ShowSource(const QString& text);
  // Beacon n's channels out of limits; n 0 when no beacon is shown.
  void ShowBeacon(std::int64_t n, const std::vector<ChannelVerdict>& out, const RecordTexts& texts);
  // Every channel's violations over what is loaded; `what` says over what.
  void ShowWhole(const std::vector<LimitViolation>& violations, const QString& what);

  // A row asked to show beacon n.
  void OnGoTo(std::function<void(std::int64_t)> go_to) { go_to_ = std::move(go_to); }

 private:
  void ShowNotices();
  void GoToWhole(int row, bool last);
  void GoTo(std::int64_t n) const {
    if (go_to_ && n > 0) go_to_(n);
  }

  LimitNotices& notices_;
  const TextFormats& formats_;
  std::vector<LimitViolation> whole_;
  QLabel* source_ = nullptr;
  QLabel* beacon_title_ = nullptr;
  QTableWidget* beacon_ = nullptr;
  QLabel* whole_title_ = nullptr;
  QTableWidget* whole_table_ = nullptr;
  QTableWidget* notices_table_ = nullptr;
  QPushButton* acknowledge_ = nullptr;
  QPushButton* acknowledge_all_ = nullptr;
  std::function<void(std::int64_t)> go_to_;
};

}  // namespace qib2::ui
