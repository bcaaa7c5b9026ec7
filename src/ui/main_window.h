#pragma once
// MainWindow, the main window: the channel grid in four group boxes, the chart of one channel, the
// status strip, and the menus that load a capture, write the TLM report and open the Info and
// Board Layout windows. The decoding happens in qib2_core and the loads in the Session under the
// window; the window asks the session for them, follows its signals and copies texts into its
// controls.

#include <QMainWindow>
#include <QPointer>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "beacon/limit_summary.h"
#include "store/beacon_store.h"
#include "ui/archive_dialog.h"
#include "ui/guide_window.h"
#include "ui/desktop_notice.h"
#include "ui/limit_notices.h"
#include "ui/live_controller.h"
#include "ui/sound_card_dialog.h"
#include "ui/session.h"

class QAction;
class QActionGroup;
class QMenuBar;
class QGroupBox;
class QMenu;
class QLineEdit;
class QProgressBar;
class QProgressDialog;
class QScreen;
class QScrollBar;
class QTabWidget;

namespace qib2::ui {

class AudioReception;
class ChannelChart;
class ChannelGrid;
class InfoWindow;
class BoardLayoutWindow;
class BeaconNavigator;
class RecentCaptures;
class LoadIndicator;
class LimitMarks;
class LimitsWindow;

// The open dialog's filters, the first one selected.
inline const QStringList kOpenFilters = {QStringLiteral("Log Files (*.kss)"), QStringLiteral("Text Files (*.txt)"),
                                         QStringLiteral("All Files (*.*)")};

// What the status line says before the first load.
inline const QString kFirstSteps =
    QStringLiteral("Open a capture: File > Open (Ctrl+O) or drop it here; an archive: File > Open Archive...; the guide: F1");

// The channel every load ends by selecting and charting.
inline constexpr int kStartChannel = 38;

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // Returns the chosen capture path, or an empty text when the user cancelled.
  using FileChooser = std::function<QString(QWidget* parent)>;
  // Asks for a beacon number or an FCPU date-time; empty when the user cancelled.
  using GoToAsker = std::function<QString(QWidget* parent)>;
  // Asks for an archive (and, to import, a station name); an empty location when cancelled.
  using ArchiveChooser = std::function<ArchiveChoice(QWidget* parent, ArchiveDialog::Purpose purpose, const QStringList& recent,
                                                     const QString& station)>;
  // The captures to import; empty when the user cancelled.
  using CapturesChooser = std::function<QStringList(QWidget* parent)>;
  // The limits file to load; empty when the user cancelled.
  using LimitsChooser = std::function<QString(QWidget* parent)>;

  // `settings` keeps the recent captures between runs; without one, the program's own.
  explicit MainWindow(std::unique_ptr<QSettings> settings = nullptr);
  ~MainWindow() override;

  // Sizes the window for the free area of `screen`: the size it last had (the design size the
  // first time) where that fits, else as much as fits, the chart giving up height first and a
  // scroll bar taking over below its smallest; maximised again when it was closed maximised.
  void FitToScreen(const QScreen* screen);

  // File > Open with a path chosen some other way (the command line): the path becomes
  // CaptureFileName and the status line, then loads.
  void OpenCapture(const QString& path);
  void LoadCaptureFile(QString path);
  // Shows record n in the value boxes; empty boxes when the last load did not reach n.
  void ShowRecord(std::int64_t n);
  // Charts channel k over the beacons counted so far; channels 1..3 are not charted.
  void PlotChannel(int k);
  // Channel k becomes the chosen one, however it was chosen (its radio button, the chart, a
  // load's end): its radio button is checked, its value box highlighted, its caption heads the
  // chart, and the chart shows it.
  void SelectChannel(int k);

  // File > Open Archive... with an archive chosen some other way: its beacons in FCPU-time order
  // take the place of the capture on screen.
  void OpenArchive(const QString& location);
  // File > Import Captures... with captures and archive chosen: imports them one after another,
  // sums up what they brought, then shows the archive.
  void ImportCaptures(const QStringList& captures, const ArchiveChoice& archive);

  void SetFileChooser(FileChooser chooser) { choose_file_ = std::move(chooser); }
  void SetArchiveChooser(ArchiveChooser chooser) { choose_archive_ = std::move(chooser); }
  void SetCapturesChooser(CapturesChooser chooser) { choose_captures_ = std::move(chooser); }
  void SetGoToAsker(GoToAsker asker) { ask_go_to_ = std::move(asker); }
  void SetLimitsChooser(LimitsChooser chooser) { choose_limits_ = std::move(chooser); }
  void SetYieldInterval(std::chrono::milliseconds interval) { session_->SetYieldInterval(interval); }
  void SetProgressDelay(std::chrono::milliseconds delay) { progress_delay_ = delay; }

  const QString& CaptureFileName() const { return session_->CaptureFileName(); }
  // The archive on screen, as its location reads; empty while a capture or a reception is shown.
  const QString& ArchiveShown() const { return session_->ArchiveShown(); }
  std::int64_t BeaconCount() const { return session_->Store().BeaconCount(); }
  const BeaconStore& Store() const { return session_->Store(); }
  bool IsLoading() const { return session_->IsBusy(); }
  const ChannelGrid& Grid() const { return *grid_; }
  const ChannelChart& Chart() const { return *chart_; }
  // The live reception of File > Connect to TNC..., Receive from Sound Card... and Decode Audio File...
  LiveController& Live() { return session_->Live(); }
  // File > Receive from Sound Card... and File > Decode Audio File... with their choices made:
  // Dire Wolf hears the audio, and the reception runs as one from a TNC does.
  void ReceiveFromSoundCard(const SoundCardChoice& choice);
  void DecodeAudioFile(const QString& path);
  void SetAudioFileChooser(FileChooser chooser) { choose_audio_file_ = std::move(chooser); }
  // The status row's bar of the audio level, or of how far into the file Dire Wolf has read.
  const QProgressBar& AudioMeter() const;
  // The limits the boxes, the Limits window and the live notices check against.
  const WindowLimits& Limits() const { return session_->Limits(); }
  // Sharing with telemetry servers.
  Sharing& Share() { return session_->Share(); }
  // Keeps the sharing settings and the share queue at these paths instead of the user's, and
  // reads the settings from there.
  void UseSharingFiles(const QString& settings_path, const QString& queue_path);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // main_window_controls.cpp: the controls that do not belong to one channel.
  void BuildMenus();
  void BuildClientArea();
  QGroupBox* AddBox(QWidget* parent, const char* name, const QString& caption, const QRect& rect, double caption_points);
  // main_window_fit.cpp: the chart takes what the client area has beyond its design size, the
  // status row stays at its bottom; the window's size is kept in its settings.
  void PlaceStretchingControls(QSize client);
  void SaveWindowSize();
  QWidget* HostWidget(int host) const;

  SavedView SaveView() const;
  void RestoreView(const SavedView& view);
  // What the window does as the session's work starts, goes on and ends.
  void ConnectSession();
  void SessionStarted(SessionJob job);
  void SessionBusy(bool busy);
  void SessionProgress(const LoadProgress& progress);
  // The read-out, the scroll bar's range and the boxes follow the beacons a load has so far.
  void FollowLoad();
  void SessionFinished(const SessionResult& result);
  void CaptureShown(const SessionResult& result);
  void ArchiveOpened(const SessionResult& result);
  void CapturesImported(const SessionResult& result);
  void LoadCaptureFile(const QString& path, const SavedView& before);

  void MenuFileOpen();
  // main_window_archive.cpp: File > Open Archive... and File > Import Captures...
  void MenuFileOpenArchive();
  void MenuFileImport();
  // File > Receptions...: who heard the beacon on screen, when, and from which capture.
  void MenuFileReceptions();
  // Receptions are there to show while an archive's beacon is on screen and nothing runs.
  void UpdateReceptionsAction();
  void StartImportProgress();
  void ShowImportProgress(const LoadProgress& all);
  void ShowArchiveError(const QString& title, const QString& text);
  // Every load ends standing on beacon 1: scroll bar, read-out, chart and boxes agree.
  void StandOnFirstBeacon();
  void SetOpenActionsEnabled(bool enabled);
  void OpenChosen(const QString& path);
  void FillRecentMenu();
  void GoToBeacon();
  // Shows `message` until the next action (a step through beacons, a chart change, a load).
  void SayInPassing(const QString& message);
  // Puts back what a passing message replaced, unless something else was said since.
  void EndPassingMessage();
  void MenuFileExit();
  void WriteTLMFile();
  void ShowInfoWindow();
  void ShowBoardLayoutWindow();
  // Help > Guide (F1) and Help > Keys and Mouse.
  void ShowGuide(GuideWindow::Part part);
  void ScrollBarMoved(int p);
  // A click on the chart's point of beacon n shows that beacon, as the scroll bar would.
  void ShowClickedBeacon(std::int64_t n);

  QString ReadOut(std::int64_t p) const;
  // The read-out always shows its whole text: it grows to the left over the status line.
  void SetReadOut(const QString& text);
  void ShowLoadProblems(const QString& path, const LoadResult& result);
  void ShowArchiveProblems(const QString& name, const ArchiveRead& read);
  void ShowOpenError(const QString& path, const OpenError& error);
  void CloseSecondaryWindows();

  // main_window_live.cpp: the window's side of a live reception.
  void ConnectLive();
  void StartLiveView();
  void ShowLiveBeacons(std::int64_t count);
  void SetLiveActive(bool active);
  // main_window_audio.cpp: the receptions from audio.
  void BuildAudioActions(QMenu* file);
  void MenuFileSoundCard();
  void MenuFileDecodeAudio();

  // A load or a reception runs: no other capture may be opened.
  bool OpenBlocked() const;

  // main_window_limits.cpp: the Limits menu, the boxes' marks, the Limits window, live notices.
  void BuildLimitsMenu(QMenuBar* bar);
  void MenuLoadLimits();
  void ShowLimitsError(const QString& text);
  void LimitsChanged();
  void ShowLimitsWindow();
  // Every part of the Limits window anew; the whole-load list only when not worked out already.
  void RefreshLimitsWindow();
  void ShowBeaconLimits(std::int64_t n, const BeaconRecord* record, const RecordTexts& texts);
  // What is loaded changed: the whole-load list is worked out again when next shown.
  void ForgetWholeLimits();
  void StartLiveLimits();
  void FollowLiveLimits();
  void ShowLiveStatus(const QString& text);

  // main_window_share.cpp: Tools > Sharing..., File > Share Beacons..., the status strip's
  // sharing field and the beacon's reception time.
  void BuildSharingControls();
  void MenuSharing();
  void MenuFileShare();
  void ShowSharingGlance();
  void ShowReceptionTime(std::int64_t n);

  FileChooser choose_file_;
  GoToAsker ask_go_to_;
  ArchiveChooser choose_archive_;
  CapturesChooser choose_captures_;
  LimitsChooser choose_limits_;
  FileChooser choose_audio_file_;
  std::unique_ptr<QSettings> settings_;
  std::unique_ptr<RecentCaptures> recent_;
  std::unique_ptr<RecentCaptures> recent_archives_;
  // Before the session: the reception's link reads the audio source until the session ends it.
  std::unique_ptr<AudioReception> audio_;
  // Before the controls: the chart shows its store.
  std::unique_ptr<Session> session_;
  // A message about one action (a go-to that found nothing, a drop of several files) and what it
  // replaced: the next action puts that back.
  struct PassingMessage {
    QString before;
    QString shown;
  };
  std::optional<PassingMessage> passing_message_;
  std::chrono::milliseconds progress_delay_{1000};
  // While the session loads a capture or an archive, or imports.
  std::unique_ptr<LoadIndicator> load_indicator_;
  // The load under way has put a beacon in the boxes.
  bool first_beacon_shown_ = false;
  std::unique_ptr<QProgressDialog> import_progress_;

  QAction* open_action_ = nullptr;
  QAction* open_archive_action_ = nullptr;
  QAction* import_action_ = nullptr;
  QAction* receptions_action_ = nullptr;
  QAction* share_action_ = nullptr;
  QAction* connect_action_ = nullptr;
  QAction* disconnect_action_ = nullptr;
  QAction* sound_card_action_ = nullptr;
  QAction* decode_audio_action_ = nullptr;
  QMenu* recent_menu_ = nullptr;
  QWidget* client_ = nullptr;
  // The grid's boxes and the controls placed off the window on purpose, at their design
  // positions: it keeps its design size whatever the window's, so those stay out of view.
  QWidget* grid_area_ = nullptr;
  QWidget* line_ = nullptr;
  QGroupBox* chart_frame_ = nullptr;
  QGroupBox* adb_box_ = nullptr;
  QGroupBox* communication_box_ = nullptr;
  QGroupBox* eps_box_ = nullptr;
  QGroupBox* fcpu_box_ = nullptr;
  QTabWidget* off_window_tabs_ = nullptr;
  QLineEdit* status_line_ = nullptr;
  QLineEdit* read_out_ = nullptr;
  QLineEdit* share_status_ = nullptr;
  QLineEdit* reception_time_ = nullptr;
  QScrollBar* record_scroll_ = nullptr;
  QProgressBar* load_progress_ = nullptr;
  ChannelChart* chart_ = nullptr;
  std::unique_ptr<ChannelGrid> grid_;
  BeaconNavigator* navigator_ = nullptr;

  std::unique_ptr<LimitMarks> limit_marks_;
  std::unique_ptr<LimitNotices> limit_notices_;
  DesktopNotice* desktop_notice_ = nullptr;
  QActionGroup* limits_choice_ = nullptr;
  // The whole load's violations, worked out when the Limits window shows them.
  std::optional<std::vector<LimitViolation>> whole_limits_;
  // During a reception: its violations so far, beacon by beacon.
  std::optional<LimitSummary> live_summary_;
  std::int64_t live_summarised_ = 0;
  QString live_status_;

  QPointer<InfoWindow> info_window_;
  QPointer<LimitsWindow> limits_window_;
  QPointer<BoardLayoutWindow> board_layout_window_;
  QPointer<GuideWindow> guide_window_;
};

// The real open dialog, CommonDialog1.
QString ChooseCaptureFile(QWidget* parent);
// The real go-to dialog.
QString AskGoTo(QWidget* parent);
// The real dialog of captures to import: several at once.
QStringList ChooseCapturesToImport(QWidget* parent);

}  // namespace qib2::ui
