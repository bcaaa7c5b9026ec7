#include "ui/main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressDialog>
#include <QRadioButton>
#include <QScrollBar>
#include <QSettings>
#include <algorithm>
#include <climits>

#include "archive/archive_location.h"
#include "beacon/decode.h"
#include "files/outcome_text.h"
#include "files/tlm_report.h"
#include "load/open_capture.h"
#include "load/tally_text.h"
#include "ui/accessibility.h"
#include "ui/assets.h"
#include "ui/audio_reception.h"
#include "ui/beacon_navigator.h"
#include "ui/chart/channel_chart.h"
#include "ui/channel_grid.h"
#include "ui/go_to_beacon.h"
#include "ui/info_window.h"
#include "ui/limit_marks.h"
#include "ui/limits_window.h"
#include "ui/board_layout_window.h"
#include "ui/load_indicator.h"
#include "ui/recent_captures.h"
#include "ui/window_style.h"

namespace qib2::ui {

QString ChooseCaptureFile(QWidget* parent) {
  QFileDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("CommonDialog1"));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters(kOpenFilters);
  dialog.selectNameFilter(kOpenFilters.front());
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles().value(0);
}

QString AskGoTo(QWidget* parent) {
  QInputDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("GoToDialog"));
  dialog.setWindowTitle(QStringLiteral("Go to Beacon"));
  const QDateTime example(QDate(2013, 3, 10), QTime(14, 22, 5));
  dialog.setLabelText(QStringLiteral("Beacon number, or FCPU date-time in UTC (%1 or %2; the seconds may be left out):")
                          .arg(QLocale::system().toString(example, ShownDateTimePattern(QLocale::system())),
                               example.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.textValue();
}

MainWindow::MainWindow(std::unique_ptr<QSettings> settings)
    : choose_file_(ChooseCaptureFile),
      ask_go_to_(AskGoTo),
      choose_archive_(ChooseArchive),
      choose_captures_(ChooseCapturesToImport),
      settings_(settings ? std::move(settings) : std::make_unique<QSettings>()),
      recent_(std::make_unique<RecentCaptures>(*settings_)),
      recent_archives_(std::make_unique<RecentCaptures>(*settings_, QStringLiteral("recentArchives"))),
      session_(std::make_unique<Session>(*settings_)) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("QIB-2 Telemetry Decoder (QZ0QZ)"));
  setWindowIcon(ProgramIcon());
  setFont(UiFont());

  InstallAccessibility();
  BuildMenus();
  BuildClientArea();
  grid_ = std::make_unique<ChannelGrid>([this](Host host) { return HostWidget(static_cast<int>(host)); });
  grid_->OnOptionClicked([this](int k) { SelectChannel(k); });
  grid_->InitChannelCaptions();
  // Tab walks the channels box by box, then the chart and the scroll bar.
  std::vector<QWidget*> stops = grid_->TabStops();
  stops.push_back(chart_);
  stops.push_back(record_scroll_);
  for (std::size_t i = 1; i < stops.size(); ++i) setTabOrder(stops[i - 1], stops[i]);
  // The window opens on the first channel, where the arrow keys step through the beacons.
  stops.front()->setFocus();
  limit_marks_ = std::make_unique<LimitMarks>(*grid_);
  ConnectSession();
  ConnectLive();
  BuildSharingControls();
  navigator_ = new BeaconNavigator(this, record_scroll_, [this](const QWidget* w) {
    for (const QWidget* box : {adb_box_, communication_box_, eps_box_, fcpu_box_}) {
      if (box == w || box->isAncestorOf(w)) return true;
    }
    return false;
  });
  setAcceptDrops(true);
  // The limits of the last run; one that no longer reads is named, and none are in use.
  if (const QString error = session_->Limits().Restore(); !error.isEmpty()) {
    status_line_->setText(QStringLiteral("No limits in use: ") + error);
  }
  ShowLimitsError({});
  // A newcomer's first question: how to get anything on screen.
  if (status_line_->text().isEmpty()) status_line_->setText(kFirstSteps);

  FitToScreen(screen());
}

MainWindow::~MainWindow() {
  // A reception that ends with the session has nothing left to show in.
  disconnect(session_.get(), nullptr, this, nullptr);
  disconnect(&session_->Share(), nullptr, this, nullptr);
  delete info_window_.data();
  delete board_layout_window_.data();
  delete limits_window_.data();
  delete guide_window_.data();
}

void MainWindow::MenuFileOpen() {
  const SavedView before = SaveView();
  const QString chosen = choose_file_ ? choose_file_(this) : QString();
  session_->SetCaptureFileName(chosen);
  status_line_->setText(chosen);
  if (chosen.isEmpty()) return;
  LoadCaptureFile(chosen, before);
}

void MainWindow::OpenCapture(const QString& path) {
  const QString full = path.isEmpty() ? path : QFileInfo(path).absoluteFilePath();
  if (full.isEmpty() || OpenBlocked()) return;
  const SavedView before = SaveView();
  session_->SetCaptureFileName(full);
  status_line_->setText(full);
  LoadCaptureFile(full, before);
}

void MainWindow::LoadCaptureFile(QString path) { LoadCaptureFile(path, SaveView()); }

void MainWindow::LoadCaptureFile(const QString& path, const SavedView& before) {
  // File > Open is unavailable while a load or a reception runs; this also turns away any
  // other caller.
  if (OpenBlocked()) return;
  passing_message_.reset();
  session_->OpenCapture(path, before);
}

SavedView MainWindow::SaveView() const {
  return {session_->CaptureFileName(), status_line_->text(),      status_line_->toolTip(),    read_out_->text(),
          record_scroll_->value(),     record_scroll_->maximum(), record_scroll_->isEnabled()};
}

void MainWindow::RestoreView(const SavedView& view) {
  session_->SetCaptureFileName(view.capture_file_name);
  status_line_->setText(view.status);
  status_line_->setToolTip(view.status_tip);
  {
    const QSignalBlocker quiet(record_scroll_);
    record_scroll_->setMaximum(view.scroll_maximum);
    record_scroll_->setValue(view.scroll_value);
    record_scroll_->setEnabled(view.scroll_enabled);
  }
  SetReadOut(view.read_out);
  // The chart was emptied for the load that failed: it shows the beacons put back again.
  if (const int k = chart_->PlottedChannel()) chart_->Plot(k);
  ShowRecord(view.scroll_enabled ? view.scroll_value : 0);
}

void MainWindow::ConnectSession() {
  connect(session_.get(), &Session::Started, this, &MainWindow::SessionStarted);
  connect(session_.get(), &Session::BusyChanged, this, &MainWindow::SessionBusy);
  connect(session_.get(), &Session::Progress, this, &MainWindow::SessionProgress);
  connect(session_.get(), &Session::Finished, this, &MainWindow::SessionFinished);
}

void MainWindow::SessionStarted(SessionJob job) {
  if (job == SessionJob::kImport) return StartImportProgress();
  // A load: nothing of the capture before stays on screen. The boxes, the read-out, the scroll bar
  // and the chart all show the new load's beacons so far, and none at first.
  grid_->ClearValues();
  ShowReceptionTime(0);
  first_beacon_shown_ = false;
  live_summary_.reset();
  ForgetWholeLimits();
  FollowLoad();
  if (const int k = chart_->PlottedChannel()) chart_->Plot(k);
  load_indicator_ = std::make_unique<LoadIndicator>(load_progress_, progress_delay_);
}

void MainWindow::FollowLoad() {
  const std::int64_t count = BeaconCount();
  {
    const QSignalBlocker quiet(record_scroll_);
    record_scroll_->setMaximum(static_cast<int>(std::clamp<std::int64_t>(count, 1, INT_MAX)));
  }
  const int p = record_scroll_->value();
  SetReadOut(ReadOut(p));
  if (!first_beacon_shown_ && count >= p) {
    ShowRecord(p);
    first_beacon_shown_ = true;
  }
}

void MainWindow::SessionBusy(bool busy) {
  if (!busy) {
    load_indicator_.reset();
    if (import_progress_) import_progress_->close();
    import_progress_.reset();
  }
  SetOpenActionsEnabled(!busy);
}

void MainWindow::SessionProgress(const LoadProgress& progress) {
  if (load_indicator_) {
    load_indicator_->Update(progress);
    FollowLoad();
  }
  if (import_progress_) ShowImportProgress(progress);
}

void MainWindow::SessionFinished(const SessionResult& result) {
  using End = SessionResult::End;
  // Stopped loads show nothing new; a stopped import still says what it brought (kShown).
  if (result.end == End::kClosed) return;
  UpdateReceptionsAction();
  // Whatever the store holds now, a stopped load's beacons too, is what the Limits window sums up.
  ForgetWholeLimits();
  if (result.end == End::kStopped) return;
  switch (result.job) {
    case SessionJob::kCapture: CaptureShown(result); break;
    case SessionJob::kArchive: ArchiveOpened(result); break;
    case SessionJob::kImport: CapturesImported(result); break;
  }
}

void MainWindow::CaptureShown(const SessionResult& result) {
  if (result.end == SessionResult::End::kFailed) {
    if (result.put_back) RestoreView(*result.put_back);
    ShowOpenError(result.source, result.load.error);
    return;
  }
  recent_->Add(result.source);
  status_line_->setToolTip(QStringLiteral("Found ") + TallyText(result.load.tally));
  ShowLoadProblems(result.source, result.load);
  StandOnFirstBeacon();
}

void MainWindow::StandOnFirstBeacon() {
  // The scroll bar's minimum stays 1 even when the load found no beacon; a count beyond what the
  // bar can hold keeps the last positions out of its reach, never wraps.
  {
    const QSignalBlocker quiet(record_scroll_);
    record_scroll_->setEnabled(true);
    record_scroll_->setMaximum(static_cast<int>(std::clamp<std::int64_t>(BeaconCount(), 1, INT_MAX)));
    record_scroll_->setValue(1);
  }
  SetReadOut(ReadOut(1));
  // The channel charted before stays charted (the overlay stays too); the first load charts
  // channel 38. Selecting a channel charts it: a second PlotChannel here would only draw the same
  // points again, and a long load's refresh has no time to spare before the window handles events.
  const int charted = chart_->PlottedChannel();
  SelectChannel(charted ? charted : kStartChannel);
  ShowRecord(1);
}

void MainWindow::ShowLoadProblems(const QString& path, const LoadResult& result) {
  QStringList problems;
  if (result.tally.beacons == 0)
    problems << QStringLiteral("No QIB-2 beacon in this file (found ") + TallyText(result.tally) + u')';
  if (!result.csv.written && !result.csv.path.isEmpty()) {
    problems << NotWrittenText(result.csv);
  }
  if (!result.read_warning.isEmpty()) {
    problems << path + QStringLiteral(" read only in part: ") + result.read_warning;
  }
  if (!problems.isEmpty()) status_line_->setText(problems.join(QStringLiteral("; ")));
}

void MainWindow::ShowOpenError(const QString& path, const OpenError& error) {
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Open Error"), OpenErrorText(path, error), QMessageBox::Ok, this);
  box.setObjectName(QStringLiteral("OpenError"));
  // A path is shown as it is, even when it looks like markup.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

QString MainWindow::ReadOut(std::int64_t p) const {
  // The scroll bar stands at 1 even without beacons; the read-out names no beacon that is not there.
  if (BeaconCount() < 1) return QStringLiteral("0 / 0");
  return QStringLiteral("#%1 / %2").arg(p).arg(BeaconCount());
}

void MainWindow::ScrollBarMoved(int p) {
  EndPassingMessage();
  SetReadOut(ReadOut(p));
  if (p > 0) ShowRecord(p);
}

void MainWindow::GoToBeacon() {
  if (!ask_go_to_ || !record_scroll_->isEnabled()) return;
  const QString text = ask_go_to_(this);
  if (text.isEmpty()) return;
  const std::optional<GoToTarget> target = BeaconToGoTo(text, Store(), QLocale::system());
  EndPassingMessage();
  if (!target) {
    SayInPassing(NoBeaconText(text, BeaconCount(), QLocale::system()));
    return;
  }
  record_scroll_->setValue(static_cast<int>(std::min<std::int64_t>(target->beacon, INT_MAX)));
  if (target->outside) {
    const QString clock =
        QString::fromStdString(session_->Formats().DateTimeText(DecodeFcpuTime(*Store().Frame(target->beacon))));
    SayInPassing(text.trimmed() +
                 QStringLiteral(" lies outside this capture: nearest is beacon #%1 (%2)").arg(target->beacon).arg(clock));
  }
}

void MainWindow::FillRecentMenu() {
  recent_menu_->clear();
  const QStringList paths = recent_->Paths();
  for (int i = 0; i < paths.size(); ++i) {
    const QString& path = paths[i];
    // The name tells captures apart; the folder is in the tooltip and the status tip.
    const QFileInfo file(path);
    QString name = file.fileName();
    name.replace(u'&', QStringLiteral("&&"));
    QAction* action = recent_menu_->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(name));
    action->setObjectName(QStringLiteral("RecentCapture_%1").arg(i + 1));
    action->setToolTip(QDir::toNativeSeparators(path));
    action->setStatusTip(QDir::toNativeSeparators(path));
    // A capture that has gone away stays listed, greyed, so the user sees what is missing.
    action->setEnabled(QFileInfo(path).isFile() && !OpenBlocked());
    connect(action, &QAction::triggered, this, [this, path] { OpenCapture(path); });
  }
  if (paths.isEmpty()) recent_menu_->addAction(QStringLiteral("(none)"))->setEnabled(false);
  recent_menu_->setToolTipsVisible(true);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  // Several files are taken too, to say on the drop that one capture opens at a time.
  if (!OpenBlocked() && !urls.isEmpty() && urls.front().isLocalFile()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (OpenBlocked() || urls.isEmpty() || !urls.front().isLocalFile()) return;
  event->acceptProposedAction();
  if (urls.size() > 1) {
    SayInPassing(QStringLiteral("%1 files dropped: one capture opens at a time, drop just one "
                                "(File > Import Captures... takes several into an archive)")
                     .arg(urls.size()));
    return;
  }
  const QString path = urls.front().toLocalFile();
  // Opened once the drop has finished, as File > Open (or Open Archive) would, outside the drag's
  // own event.
  QMetaObject::invokeMethod(
      this, [this, path] { IsSqliteFile(path) ? OpenArchive(path) : OpenCapture(path); }, Qt::QueuedConnection);
}

void MainWindow::ShowRecord(std::int64_t n) {
  BeaconRecord record;
  if (Store().Record(n, record)) {
    const RecordTexts texts = session_->Formats().Texts(record);
    // The marks first: a marked box leaves room for its symbol when its text is fitted.
    ShowBeaconLimits(n, &record, texts);
    grid_->ShowTexts(texts);
    limit_marks_->AddTips();
  } else {
    ShowBeaconLimits(n, nullptr, {});
    grid_->ClearValues();
  }
  ShowReceptionTime(n);
  chart_->SetMarker(n);
}

void MainWindow::ShowClickedBeacon(std::int64_t n) {
  if (!record_scroll_->isEnabled()) return;
  record_scroll_->setValue(static_cast<int>(std::clamp<std::int64_t>(n, record_scroll_->minimum(), record_scroll_->maximum())));
}

void MainWindow::SelectChannel(int k) {
  EndPassingMessage();
  grid_->SelectOnly(k);
  chart_frame_->setTitle(grid_->Caption(k)->text());
  chart_frame_->setAccessibleName(grid_->Caption(k)->text().trimmed());
  grid_->Highlight(k);
  PlotChannel(k);
}

void MainWindow::PlotChannel(int k) {
  if (k < kFirstValueChannel || k > kChannelCount) return;
  chart_->Plot(k);
}

void MainWindow::WriteTLMFile() {
  const QString& capture = session_->CaptureFileName();
  if (capture.isEmpty()) {
    status_line_->setText(QStringLiteral("no input file"));
    return;
  }
  WindowTexts window;
  for (int i = 0; i <= kChannelCount + 1; ++i) {
    const auto slot = static_cast<std::size_t>(i);
    window.captions[slot] = grid_->Caption(i)->text().toStdString();
    window.values[slot] = grid_->Value(i)->text().toStdString();
    window.units[slot] = grid_->Unit(i)->text().toStdString();
  }
  const WriteOutcome outcome = WriteReport(capture, window);
  status_line_->setText(outcome.written ? outcome.path + QStringLiteral(" written") : NotWrittenText(outcome));
}

namespace {

// A secondary window exists at most once: chosen again it comes to the front, and after it was
// closed (and so deleted) it is made anew.
template <typename Window>
void ShowOnce(QPointer<Window>& window) {
  if (window) {
    BringToFront(window);
    return;
  }
  window = new Window;
  CenterOnScreen(window);
  window->show();
}

}  // namespace

void MainWindow::ShowInfoWindow() { ShowOnce(info_window_); }

void MainWindow::ShowBoardLayoutWindow() { ShowOnce(board_layout_window_); }

void MainWindow::MenuFileExit() {
  close();
  QCoreApplication::quit();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // A load under way ends at its next yield, before it writes its CSV file.
  session_->Close();
  CloseSecondaryWindows();
  SaveWindowSize();
  event->accept();
}

void MainWindow::CloseSecondaryWindows() {
  if (info_window_) info_window_->close();
  if (board_layout_window_) board_layout_window_->close();
  if (limits_window_) limits_window_->close();
  if (guide_window_) guide_window_->close();
}

}  // namespace qib2::ui
