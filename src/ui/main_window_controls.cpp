// The controls of MainWindow that do not belong to one channel, at their pixel positions.

#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>

#include "ui/chart/channel_chart.h"
#include "ui/channel_grid.h"
#include "ui/channel_placement.h"
#include "ui/client_area.h"
#include "ui/main_window.h"
#include "ui/status_line.h"
#include "ui/window_style.h"

namespace qib2::ui {
namespace {

constexpr QSize kClientSize(802, 791);
// The chart's box gives up height down to this, then the client area scrolls.
constexpr int kChartFrameHeight = 297, kSmallestChartFrameHeight = 160;

QAction* AddAction(QMenu* menu, const char* name, const QString& text) {
  QAction* action = menu->addAction(text);
  action->setObjectName(QLatin1String(name));
  return action;
}

QLineEdit* AddStatusField(QWidget* parent, QLineEdit* field, const char* name, const QRect& rect) {
  field->setObjectName(QLatin1String(name));
  field->setGeometry(rect);
  field->setReadOnly(true);
  field->setFrame(false);
  field->setFocusPolicy(Qt::NoFocus);
  field->setFont(UiFont());
  SetBaseColour(field, parent->palette().color(QPalette::Button));
  return field;
}

}  // namespace

void MainWindow::BuildMenus() {
  QMenuBar* bar = menuBar();
  // The client area is measured from below the bar, so the bar must be the window's own.
  bar->setNativeMenuBar(false);
  // Every caption has an access key (Alt+letter); F10 opens the first menu, as on most desktops.
  auto* open_bar = new QAction(this);
  open_bar->setObjectName(QStringLiteral("OpenMenuBar"));
  open_bar->setShortcut(QKeySequence(Qt::Key_F10));
  addAction(open_bar);

  QMenu* file = bar->addMenu(QStringLiteral("&File"));
  file->setObjectName(QStringLiteral("MnuFile"));
  open_action_ = AddAction(file, "MenuFileOpen", QStringLiteral("&Open"));
  open_action_->setShortcut(QKeySequence::Open);
  connect(open_action_, &QAction::triggered, this, &MainWindow::MenuFileOpen);
  recent_menu_ = file->addMenu(QStringLiteral("&Recent Captures"));
  recent_menu_->setObjectName(QStringLiteral("MnuRecentCaptures"));
  connect(recent_menu_, &QMenu::aboutToShow, this, &MainWindow::FillRecentMenu);
  FillRecentMenu();
  open_archive_action_ = AddAction(file, "MenuFileOpenArchive", QStringLiteral("Open &Archive..."));
  connect(open_archive_action_, &QAction::triggered, this, &MainWindow::MenuFileOpenArchive);
  import_action_ = AddAction(file, "MenuFileImport", QStringLiteral("&Import Captures..."));
  connect(import_action_, &QAction::triggered, this, &MainWindow::MenuFileImport);
  receptions_action_ = AddAction(file, "MenuFileReceptions", QStringLiteral("R&eceptions..."));
  receptions_action_->setEnabled(false);
  connect(receptions_action_, &QAction::triggered, this, &MainWindow::MenuFileReceptions);
  share_action_ = AddAction(file, "MenuFileShare", QStringLiteral("&Share Beacons..."));
  connect(share_action_, &QAction::triggered, this, &MainWindow::MenuFileShare);
  file->addSeparator();
  connect_action_ = AddAction(file, "MenuFileConnect", QStringLiteral("&Connect to TNC..."));
  connect(connect_action_, &QAction::triggered, this, [this] {
    if (!session_->IsBusy()) session_->Live().Connect(this);
  });
  disconnect_action_ = AddAction(file, "MenuFileDisconnect", QStringLiteral("&Disconnect"));
  disconnect_action_->setEnabled(false);
  connect(disconnect_action_, &QAction::triggered, this, [this] { session_->Live().Disconnect(); });
  BuildAudioActions(file);
  file->addSeparator();
  QAction* exit = AddAction(file, "MenuFileExit", QStringLiteral("E&xit"));
  exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  connect(exit, &QAction::triggered, this, &MainWindow::MenuFileExit);

  connect(open_bar, &QAction::triggered, this, [bar, file] { bar->setActiveAction(file->menuAction()); });

  QMenu* tlm = bar->addMenu(QStringLiteral("&TLM File"));
  tlm->setObjectName(QStringLiteral("MnuSettings"));
  QAction* write_tlm = AddAction(tlm, "WriteTLMFile", QStringLiteral("&Write TLM File"));
  write_tlm->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
  connect(write_tlm, &QAction::triggered, this, &MainWindow::WriteTLMFile);
  BuildLimitsMenu(bar);
  QMenu* tools = bar->addMenu(QStringLiteral("T&ools"));
  tools->setObjectName(QStringLiteral("MnuTools"));
  connect(AddAction(tools, "MenuSharing", QStringLiteral("&Sharing...")), &QAction::triggered, this, &MainWindow::MenuSharing);

  // No menu entry of its own: the menus keep their captions.
  auto* go_to = new QAction(QStringLiteral("Go to Beacon"), this);
  go_to->setObjectName(QStringLiteral("GoToBeacon"));
  go_to->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
  addAction(go_to);
  connect(go_to, &QAction::triggered, this, &MainWindow::GoToBeacon);

  // Bar entries without a menu: they act on the click itself. Help comes last, as everywhere.
  QAction* layout = bar->addAction(QStringLiteral("&Board Layout"));
  layout->setObjectName(QStringLiteral("MnuLayout"));
  connect(layout, &QAction::triggered, this, &MainWindow::ShowBoardLayoutWindow);
  QAction* info = bar->addAction(QStringLiteral("&Info"));
  info->setObjectName(QStringLiteral("MnuInfo"));
  connect(info, &QAction::triggered, this, &MainWindow::ShowInfoWindow);

  QMenu* help = bar->addMenu(QStringLiteral("&Help"));
  help->setObjectName(QStringLiteral("MnuHelp"));
  QAction* guide = AddAction(help, "MenuHelpGuide", QStringLiteral("&Guide"));
  guide->setShortcut(QKeySequence::HelpContents);
  connect(guide, &QAction::triggered, this, [this] { ShowGuide(GuideWindow::Part::kWhole); });
  connect(AddAction(help, "MenuHelpKeys", QStringLiteral("&Keys and Mouse")), &QAction::triggered, this,
          [this] { ShowGuide(GuideWindow::Part::kShortcuts); });
}

void MainWindow::ShowGuide(GuideWindow::Part part) {
  if (guide_window_) {
    guide_window_->Show(part);
    BringToFront(guide_window_);
    return;
  }
  guide_window_ = new GuideWindow(part);
  CenterOnScreen(guide_window_);
  guide_window_->show();
}

QGroupBox* MainWindow::AddBox(QWidget* parent, const char* name, const QString& caption, const QRect& rect,
                              double caption_points) {
  auto* box = new QGroupBox(caption, parent);
  box->setObjectName(QLatin1String(name));
  box->setGeometry(rect);
  box->setFont(UiFont(caption_points, true));
  // The caption sits on the frame's top line, and the line stays where it is whether the box has
  // a caption or not (the chart's box gets its caption only with its first channel).
  box->setStyleSheet(
      QStringLiteral("QGroupBox { border: 1px solid palette(mid); border-radius: 0px; margin-top: %1px; }"
                     "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 7px; padding: 0 2px; }")
          .arg(QFontMetrics(box->font()).height() / 2));
  return box;
}

void MainWindow::BuildClientArea() {
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("ClientScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setFocusPolicy(Qt::NoFocus);
  scroll->setWidgetResizable(true);
  auto* client = new ClientArea(kClientSize, kClientSize - QSize(0, kChartFrameHeight - kSmallestChartFrameHeight));
  client_ = client;
  client_->setObjectName(QStringLiteral("ClientArea"));
  grid_area_ = new QWidget(client_);
  grid_area_->setObjectName(QStringLiteral("GridArea"));
  grid_area_->setFixedSize(kClientSize);

  auto* line = new QFrame(client_);
  line->setObjectName(QStringLiteral("Line1"));
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  line->setGeometry(0, 7, 904, 2);  // runs on past the right edge
  line_ = line;

  adb_box_ = AddBox(grid_area_, "Frame2", QStringLiteral("ADB"), QRect(8, 16, 785, 145), 8.25);
  communication_box_ = AddBox(grid_area_, "Frame3", QStringLiteral("Communication"), QRect(8, 168, 249, 281), 8.25);
  eps_box_ = AddBox(grid_area_, "Frame4", QStringLiteral("EPS"), QRect(264, 168, 265, 281), 8.25);
  fcpu_box_ = AddBox(grid_area_, "Frame5", QStringLiteral("FCPU / IDPU / PIM"), QRect(536, 168, 257, 281), 8.25);
  chart_frame_ = AddBox(client_, "Frame1", QString(), QRect(8, 456, 785, kChartFrameHeight), 9.75);

  chart_ = new ChannelChart(session_->Store(), session_->Formats(), chart_frame_);
  chart_->setObjectName(QStringLiteral("MSChart1"));
  chart_->setGeometry(8, 16, 769, 273);
  chart_->setToolTip(
      QStringLiteral("Hover over a point for its beacon and value, click it to show that beacon; "
                     "drag or turn the wheel to zoom; the context menu (Menu key, Shift+F10) "
                     "charts other channels and exports"));
  chart_->SetCaptureSource([this] { return session_->CaptureFileName(); });
  chart_->SetLimitsLookup([this](int k) { return session_->Limits().Of(k); });

  status_line_ = AddStatusField(client_, new StatusLine(client_), "Text4", QRect(8, 760, 617, 19));
  SetTextColour(status_line_, kStatusGrey);
  status_line_->setAccessibleName(QStringLiteral("Status"));
  read_out_ = AddStatusField(client_, new QLineEdit(client_), "Text2", QRect(632, 760, 65, 19));
  read_out_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  SetTextColour(read_out_, palette().color(QPalette::ButtonText));
  read_out_->setAccessibleName(QStringLiteral("Beacon shown"));
  // Shown only once sharing has been set up; then it takes its room from the status line.
  share_status_ = AddStatusField(client_, new StatusLine(client_), "ShareStatus", QRect(632, 760, 0, 19));
  SetTextColour(share_status_, palette().color(QPalette::ButtonText));
  share_status_->setAccessibleName(QStringLiteral("Sharing"));
  share_status_->hide();

  // Over the end of the status line, where a capture path seldom reaches.
  load_progress_ = new QProgressBar(client_);
  load_progress_->setObjectName(QStringLiteral("LoadProgress"));
  load_progress_->setGeometry(529, 762, 94, 15);
  load_progress_->setRange(0, 100);
  load_progress_->setFont(UiFont(7));
  load_progress_->setAccessibleName(QStringLiteral("Load progress"));
  load_progress_->hide();

  record_scroll_ = new QScrollBar(Qt::Horizontal, client_);
  record_scroll_->setObjectName(QStringLiteral("HScroll1"));
  record_scroll_->setGeometry(704, 760, 89, 25);
  record_scroll_->setRange(1, 1);
  record_scroll_->setValue(1);
  record_scroll_->setSingleStep(1);
  record_scroll_->setPageStep(1);
  // The boxes follow the thumb while it is dragged: showing a beacon takes well under 2 ms.
  record_scroll_->setTracking(true);
  record_scroll_->setFocusPolicy(Qt::StrongFocus);
  record_scroll_->setEnabled(false);
  record_scroll_->setAccessibleName(QStringLiteral("Beacon"));
  connect(record_scroll_, &QScrollBar::valueChanged, this, &MainWindow::ScrollBarMoved);

  // The chart asks the window for a beacon, a channel (chosen as its radio button would choose
  // it) and the status line; the statistics line it shows itself, above its plot.
  connect(chart_, &ChannelChart::BeaconClicked, this, &MainWindow::ShowClickedBeacon);
  connect(chart_, &ChannelChart::ChannelChosen, this, &MainWindow::SelectChannel);
  connect(chart_, &ChannelChart::Reported, status_line_, &QLineEdit::setText);
  // What the chart shows changed (an overlay, a channel picked in it): a passing message is past.
  connect(chart_, &ChannelChart::StatisticsChanged, this, &MainWindow::EndPassingMessage);

  // Wholly right of the client area: it only carries the controls of the channels without a row.
  off_window_tabs_ = new QTabWidget(grid_area_);
  off_window_tabs_->setObjectName(QStringLiteral("SSTab1"));
  off_window_tabs_->setGeometry(904, 280, 769, 441);
  off_window_tabs_->setFocusPolicy(Qt::NoFocus);
  off_window_tabs_->tabBar()->setFocusPolicy(Qt::NoFocus);
  for (const char* caption : kTabCaptions) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("SSTab1_%1").arg(off_window_tabs_->count()));
    off_window_tabs_->addTab(page, QLatin1String(caption));
  }
  // Nobody can see it, so a screen reader must not find it either.
  off_window_tabs_->hide();

  client->OnResize([this](QSize size) { PlaceStretchingControls(size); });
  scroll->setWidget(client_);
  setCentralWidget(scroll);
}

void MainWindow::SetReadOut(const QString& text) {
  // Right-aligned at its fixed right edge; it takes what it needs from the status line's end,
  // and the progress bar moves along with it.
  constexpr int kMinWidth = 65, kGap = 7, kStatusLeft = 8;
  const int right = record_scroll_->x() - kGap;
  const int needed = QFontMetrics(read_out_->font()).horizontalAdvance(text) + 6;
  const int width = std::max(kMinWidth, needed);
  read_out_->setGeometry(right - width, read_out_->y(), width, read_out_->height());
  int status_right = right - width - kGap;
  if (share_status_ && !share_status_->isHidden()) {
    // The sharing field never takes more than a third of the row; its whole text is its tooltip.
    const int share_width =
        std::min(QFontMetrics(share_status_->font()).horizontalAdvance(share_status_->text()) + 8, status_right / 3);
    share_status_->setGeometry(status_right - share_width, read_out_->y(), share_width, read_out_->height());
    status_right -= share_width + kGap;
  }
  status_line_->setGeometry(kStatusLeft, status_line_->y(), std::max(0, status_right - kStatusLeft), status_line_->height());
  load_progress_->move(std::max(kStatusLeft, status_right - 2 - load_progress_->width()), load_progress_->y());
  read_out_->setText(text);
  read_out_->setCursorPosition(0);
  // A screen reader hears the scroll bar's place in words, not as a bare number.
  const QString beacon = BeaconCount() < 1 ? QStringLiteral("Beacon")
                                           : QStringLiteral("Beacon %1 of %2").arg(record_scroll_->value()).arg(BeaconCount());
  if (record_scroll_->accessibleName() != beacon) record_scroll_->setAccessibleName(beacon);
}

QWidget* MainWindow::HostWidget(int host) const {
  switch (static_cast<Host>(host)) {
    case Host::kAdbBox: return adb_box_;
    case Host::kCommunicationBox: return communication_box_;
    case Host::kEpsBox: return eps_box_;
    case Host::kFcpuBox: return fcpu_box_;
    case Host::kOffWindow: return grid_area_;
    default: return off_window_tabs_->widget(host - static_cast<int>(Host::kTabAdb));
  }
}

}  // namespace qib2::ui
