#include "support/main_window_fixture.h"

#include <QFile>

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <chrono>

#include "load/capture_loader.h"

namespace qib2::uitest {

void AnswerNextModal(std::function<void(QWidget*)> inspect) {
  auto* poll = new QTimer;
  auto tries = std::make_shared<int>(0);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, tries, inspect = std::move(inspect)] {
    QWidget* modal = QApplication::activeModalWidget();
    // A progress dialog shows on a slow machine while the work goes on: it is not the modal a
    // test waits for, and cancelling it would stop the work.
    if (qobject_cast<QProgressDialog*>(modal) != nullptr) return;
    // Give up quietly after a while: the test's own expectations then fail.
    if (!modal && ++*tries < 500) return;
    poll->stop();
    poll->deleteLater();
    if (!modal) return;
    inspect(modal);
    if (auto* box = qobject_cast<QMessageBox*>(modal); box && box->button(QMessageBox::Ok)) {
      box->button(QMessageBox::Ok)->click();
    } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      dialog->reject();
    }
  });
  poll->start(10);
}

void DuringNextLoad(std::function<void()> step) { QTimer::singleShot(0, std::move(step)); }

MainWindowTest::MainWindowTest()
    : formats_(QLocale::system()),
      window_(std::make_unique<ui::MainWindow>(
          std::make_unique<QSettings>(dir_.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat))) {
  window_->SetYieldInterval(std::chrono::milliseconds(0));
  window_->SetFileChooser([this](QWidget*) { return next_choice_; });
  window_->show();
  QApplication::processEvents();
}

MainWindowTest::~MainWindowTest() {
  window_.reset();
  // Windows closed with delete-on-close go now, not in the next test.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QString MainWindowTest::WriteCapture(const QString& name, const std::vector<std::uint8_t>& bytes) const {
  const QString path = dir_.filePath(name);
  WriteBytes(path, bytes);
  return path;
}

void MainWindowTest::Open(const QString& path) {
  next_choice_ = path;
  Trigger("MenuFileOpen");
}

void MainWindowTest::Trigger(const char* action) {
  if (QAction* a = Action(action)) a->trigger();
}

std::unique_ptr<BeaconStore> MainWindowTest::Decode(const QString& capture) const {
  auto store = std::make_unique<BeaconStore>();
  QFile file(capture);
  if (!file.open(QIODevice::ReadOnly)) return store;
  CaptureLoader loader;
  BeaconSink* const sinks[] = {store.get()};
  loader.StartLoad();
  loader.Read(file, sinks);  // no CSV: the files on disk stay the window's
  return store;
}

RecordTexts MainWindowTest::TextsOf(const BeaconStore& store, std::int64_t n) const {
  BeaconRecord record;
  if (!store.Record(n, record)) return {};
  return formats_.Texts(record);
}

RecordTexts MainWindowTest::ShownTexts() const {
  RecordTexts texts;
  for (int i = 0; i <= kChannelCount + 1; ++i) {
    if (QLineEdit* box = ValueBox(i)) texts[static_cast<std::size_t>(i)] = box->text().toStdString();
  }
  return texts;
}

}  // namespace qib2::uitest
