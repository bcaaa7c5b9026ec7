#include "ui/form1.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollBar>
#include <algorithm>
#include <climits>

#include "files/tlm_report.h"
#include "load/open_capture.h"
#include "ui/assets.h"
#include "ui/channel_chart.h"
#include "ui/channel_grid.h"
#include "ui/info_window.h"
#include "ui/board_layout_window.h"
#include "ui/load_indicator.h"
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

Form1::Form1() : formats_(QLocale::system()), choose_file_(ChooseCaptureFile) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("QIB-2 Telemetry Decoder (QZ0QZ)"));
  setWindowIcon(ProgramIcon());
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setFont(UiFont());

  BuildMenus();
  BuildClientArea();
  grid_ = std::make_unique<ChannelGrid>([this](Host host) { return HostWidget(static_cast<int>(host)); });
  grid_->OnOptionClicked([this](int k) { OptionClick(k); });
  grid_->InitChannelCaptions();

  layout()->setSizeConstraint(QLayout::SetFixedSize);
  adjustSize();
  CenterOnScreen(this);
}

Form1::~Form1() {
  delete info_window_.data();
  delete board_layout_window_.data();
}

void Form1::MenuFileOpen() {
  const QString chosen = choose_file_ ? choose_file_(this) : QString();
  capture_file_name_ = chosen;
  status_line_->setText(chosen);
  if (!chosen.isEmpty()) LoadCaptureFile(chosen);
}

void Form1::OpenCapture(const QString& path) {
  const QString full = path.isEmpty() ? path : QFileInfo(path).absoluteFilePath();
  capture_file_name_ = full;
  status_line_->setText(full);
  if (!full.isEmpty()) LoadCaptureFile(full);
}

void Form1::LoadCaptureFile(QString path) {
  // File > Open is unavailable while a load runs; this also turns away any other caller.
  if (loading_) return;
  loading_ = true;
  stop_requested_ = false;
  open_action_->setEnabled(false);
  grid_->ClearValues();

  LoadResult result;
  {
    LoadIndicator indicator(load_progress_, progress_delay_);
    LoadOptions options;
    options.yield_interval = yield_interval_;
    options.yield = [&](const LoadProgress& progress) {
      indicator.Update(progress);
      QCoreApplication::processEvents();
      return !stop_requested_;
    };
    store_.StartLoad();
    BeaconSink* const sinks[] = {&store_};
    result = LoadCapture(loader_, path, formats_, sinks, options);
    // After a long load the refresh below takes a few tens of milliseconds: the window handles
    // its events right before it, not only at the export's last wait.
    if (result.status == LoadStatus::kDone) QCoreApplication::processEvents();
  }
  loading_ = false;
  open_action_->setEnabled(true);

  if (result.status == LoadStatus::kStopped) return;
  if (result.status == LoadStatus::kOpenError) {
    ShowOpenError(path, result);
    return;
  }

  record_scroll_->setEnabled(true);
  read_out_->setText(ReadOut(record_scroll_->value()));
  // The scroll bar's minimum stays 1 even when the load found no beacon; a count beyond what
  // the bar can hold keeps the last positions out of its reach, never wraps.
  record_scroll_->setMaximum(static_cast<int>(std::clamp<std::int64_t>(store_.BeaconCount(), 1, INT_MAX)));
  ShowLoadProblems(path, result);
  // Selecting channel 38 charts it, as a click does; a second PlotChannel(38) here would only
  // draw the same points again, and a long load's refresh has no time to spare before the window
  // handles events again.
  grid_->ClickOption(kStartChannel);
  ShowRecord(1);
}

void Form1::ShowLoadProblems(const QString& path, const LoadResult& result) {
  QStringList problems;
  if (!result.csv.written && !result.csv.path.isEmpty()) {
    problems << result.csv.path + QStringLiteral(" not written: ") + result.csv.error;
  }
  if (!result.read_warning.isEmpty()) {
    problems << path + QStringLiteral(" read only in part: ") + result.read_warning;
  }
  if (!problems.isEmpty()) status_line_->setText(problems.join(QStringLiteral("; ")));
}

void Form1::ShowOpenError(const QString& path, const LoadResult& result) {
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Open Error"), OpenErrorText(path, result.error), QMessageBox::Ok,
                  this);
  box.setObjectName(QStringLiteral("OpenError"));
  // A path is shown as it is, even when it looks like markup.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

QString Form1::ReadOut(std::int64_t p) const {
  return QStringLiteral("#%1 / %2").arg(p).arg(store_.BeaconCount());
}

void Form1::HScroll1Change(int p) {
  read_out_->setText(ReadOut(p));
  if (p > 0) ShowRecord(p);
}

void Form1::ShowRecord(std::int64_t n) {
  BeaconRecord record;
  if (store_.Record(n, record)) {
    grid_->ShowTexts(formats_.Texts(record));
  } else {
    grid_->ClearValues();
  }
}

void Form1::OptionClick(int k) {
  chart_frame_->setTitle(grid_->Label1(k)->text());
  grid_->Highlight(k);
  if (k > kChannelCount) return;
  PlotChannel(k);
}

void Form1::PlotChannel(int k) {
  if (k < kFirstValueChannel || k > kChannelCount) return;
  chart_->Plot(k);
}

void Form1::WriteTLMFile() {
  if (capture_file_name_.isEmpty()) {
    status_line_->setText(QStringLiteral("no input file"));
    return;
  }
  WindowTexts window;
  for (int i = 0; i <= kChannelCount + 1; ++i) {
    const auto slot = static_cast<std::size_t>(i);
    window.captions[slot] = grid_->Label1(i)->text().toStdString();
    window.values[slot] = grid_->Text1(i)->text().toStdString();
    window.units[slot] = grid_->Label2(i)->text().toStdString();
  }
  const WriteOutcome outcome = WriteReport(capture_file_name_, window);
  status_line_->setText(outcome.written ? outcome.path + QStringLiteral(" written")
                                  : outcome.path + QStringLiteral(" not written: ") + outcome.error);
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

void Form1::MnuInfoClick() { ShowOnce(info_window_); }

void Form1::MnuLayoutClick() { ShowOnce(board_layout_window_); }

void Form1::MenuFileExit() {
  close();
  QCoreApplication::quit();
}

void Form1::closeEvent(QCloseEvent* event) {
  // A load under way ends at its next yield, before it writes its CSV file.
  stop_requested_ = true;
  CloseSecondaryWindows();
  event->accept();
}

void Form1::CloseSecondaryWindows() {
  if (info_window_) info_window_->close();
  if (board_layout_window_) board_layout_window_->close();
}

}  // namespace qib2::ui
