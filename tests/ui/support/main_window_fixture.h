#pragma once
// A main window per test, with the open dialog replaced by a chosen path, the load yielding
// after every frame, and its files in a temporary folder.

#include <gtest/gtest.h>

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <vector>

#include "store/beacon_store.h"
#include "support/beacon_bytes.h"
#include "texts/text_formats.h"
#include "ui/main_window.h"

namespace qib2::uitest {

using test::BeaconBytes;
using test::Capture;
using test::NumberedBeacon;
using test::NumberedCapture;
using test::WriteBytes;

// Hands the next modal dialog to `inspect`, then closes it: a message box through its OK
// button, any other dialog as cancelled. Progress dialogs are passed over. Nothing happens if no
// modal dialog comes up.
void AnswerNextModal(std::function<void(QWidget*)> inspect);

// Runs `step` from the first yield of the next load (a zero timer fires in the first round of
// events the load lets through).
void DuringNextLoad(std::function<void()> step);

class MainWindowTest : public ::testing::Test {
 protected:
  MainWindowTest();
  ~MainWindowTest() override;

  // A capture file in the test's folder.
  QString WriteCapture(const QString& name, const std::vector<std::uint8_t>& bytes) const;
  QString Path(const QString& name) const { return dir_.filePath(name); }
  // File > Open, answered with `path` (an empty path cancels the dialog).
  void Open(const QString& path);
  void Trigger(const char* action);

  // The records the window should show for `capture`, decoded by the core on its own.
  std::unique_ptr<BeaconStore> Decode(const QString& capture) const;
  RecordTexts TextsOf(const BeaconStore& store, std::int64_t n) const;
  // Beacon n of `store` decoded; a record of zeros beyond its count.
  static BeaconRecord RecordOf(const BeaconStore& store, std::int64_t n) {
    BeaconRecord record;
    store.Record(n, record);
    return record;
  }
  // Texts of ValueBox(0..149) as the window shows them.
  RecordTexts ShownTexts() const;

  // The window's controls by what they are; their object names are the layout's.
  QRadioButton* Selector(int i) const { return Find<QRadioButton>(QStringLiteral("Option1_%1").arg(i)); }
  // The channel indices whose radio button is on.
  std::vector<int> CheckedOptions() const {
    std::vector<int> checked;
    for (int i = 0; i <= 149; ++i) {
      if (Selector(i)->isChecked()) checked.push_back(i);
    }
    return checked;
  }
  QLabel* CaptionLabel(int i) const { return Find<QLabel>(QStringLiteral("Label1_%1").arg(i)); }
  QLineEdit* ValueBox(int i) const { return Find<QLineEdit>(QStringLiteral("Text1_%1").arg(i)); }
  QLabel* UnitLabel(int i) const { return Find<QLabel>(QStringLiteral("Label2_%1").arg(i)); }
  QLineEdit* StatusLine() const { return Find<QLineEdit>(QStringLiteral("Text4")); }
  QLineEdit* BeaconReadout() const { return Find<QLineEdit>(QStringLiteral("Text2")); }
  QScrollBar* ScrollBar() const { return Find<QScrollBar>(QStringLiteral("HScroll1")); }
  QGroupBox* ChartFrame() const { return Find<QGroupBox>(QStringLiteral("Frame1")); }
  QAction* Action(const char* name) const { return Find<QAction>(QLatin1String(name)); }

  template <typename T>
  T* Find(const QString& name) const {
    T* found = window_->findChild<T*>(name);
    if (!found) ADD_FAILURE() << "no control " << name.toStdString();
    return found;
  }

  QTemporaryDir dir_;
  TextFormats formats_;
  std::unique_ptr<ui::MainWindow> window_;
  QString next_choice_;
};

}  // namespace qib2::uitest
