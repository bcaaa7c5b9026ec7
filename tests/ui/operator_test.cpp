// What an operator does with the window beyond File > Open: moving through beacons from the
// keyboard and the wheel, going to a beacon, reading long values and counts, Tab, recent
// captures, dropping a capture on the window, and what a load found.

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QSettings>
#include <QStyleOptionGroupBox>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>

#include "load/capture_loader.h"
#include "support/main_window_fixture.h"
#include "ui/channel_grid.h"

namespace qib2::uitest {
namespace {

class OperatorTest : public MainWindowTest {
 protected:
  // Shortcuts and focus act in the active window only. The offscreen platform activates a window
  // through an event, so this waits for it; QApplication::setActiveWindow, which did it at once,
  // is deprecated in Qt 6.8.
  void ActivateWindow() const {
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  }

  void SetUp() override {
    path_ = WriteCapture(QStringLiteral("pass.kss"), NumberedCapture(40));
    Open(path_);
    expected_ = Decode(path_);
  }
  int Position() const { return ScrollBar()->value(); }
  void Press(QWidget* target, int key) { QTest::keyClick(target, static_cast<Qt::Key>(key)); }

  QString path_;
  std::unique_ptr<BeaconStore> expected_;
};

TEST_F(OperatorTest, KeysStepThroughBeaconsFromAnywhereButATextField) {
  struct Case {
    int key;
    int from;
    int to;
  };
  const Case cases[] = {
      {Qt::Key_Right, 1, 2},     {Qt::Key_Left, 2, 1},    {Qt::Key_Left, 1, 1},       {Qt::Key_Right, 40, 40},
      {Qt::Key_PageDown, 5, 15}, {Qt::Key_PageUp, 15, 5}, {Qt::Key_PageDown, 35, 40}, {Qt::Key_PageUp, 3, 1},
      {Qt::Key_End, 7, 40},      {Qt::Key_Home, 40, 1},
  };
  // From a radio button, a read-only value box and the scroll bar itself: the same step.
  for (QWidget* focus : std::initializer_list<QWidget*>{Selector(38), ValueBox(38), ScrollBar()}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(focus->objectName().toStdString() + " key " + std::to_string(c.key) + " from " + std::to_string(c.from));
      ScrollBar()->setValue(c.from);
      Press(focus, c.key);
      EXPECT_EQ(Position(), c.to);
      EXPECT_EQ(BeaconReadout()->text(), QStringLiteral("#%1 / 40").arg(c.to));
      EXPECT_EQ(ShownTexts(), TextsOf(*expected_, c.to));
    }
  }
  // A field the user types into keeps its keys.
  QLineEdit typed(window_.get());
  typed.setText(QStringLiteral("abc"));
  typed.show();
  typed.setFocus();
  ScrollBar()->setValue(5);
  Press(&typed, Qt::Key_Left);
  Press(&typed, Qt::Key_Home);
  EXPECT_EQ(Position(), 5);
  EXPECT_EQ(typed.cursorPosition(), 0);
}

TEST_F(OperatorTest, TheWheelStepsBeaconsOverTheGridOnly) {
  auto wheel = [](QWidget* target, int notches) {
    const QPointF at(5, 5);
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
  };
  ScrollBar()->setValue(10);
  wheel(ValueBox(12), -1);  // towards the user: the next beacon
  EXPECT_EQ(Position(), 11);
  wheel(CaptionLabel(44), 3);
  EXPECT_EQ(Position(), 8);
  wheel(Find<QWidget>(QStringLiteral("Frame2")), -2);
  EXPECT_EQ(Position(), 10);
  EXPECT_EQ(ShownTexts(), TextsOf(*expected_, 10));
  wheel(StatusLine(), -1);  // the status line is not the grid
  EXPECT_EQ(Position(), 10);
}

TEST_F(OperatorTest, ShortcutsRunTheirMenuCommands) {
  ActivateWindow();
  int opened = 0;
  window_->SetFileChooser([&](QWidget*) { return ++opened, QString(); });
  QTest::keyClick(window_.get(), Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(opened, 1);
  window_->SetFileChooser([this](QWidget*) { return path_; });
  QTest::keyClick(window_.get(), Qt::Key_O, Qt::ControlModifier);
  QTest::keyClick(window_.get(), Qt::Key_T, Qt::ControlModifier);
  EXPECT_EQ(StatusLine()->text(), Path(QStringLiteral("pass.tlm")) + QStringLiteral(" written"));
}

TEST_F(OperatorTest, GoToFindsABeaconByNumberOrByNearestClock) {
  ActivateWindow();
  // NumberedBeacon(n) has its FCPU clock at 1362924125 + 60 n: 2013-03-10 14:02:05 + n minutes.
  struct Case {
    const char* typed;
    int expected;
  };
  const Case cases[] = {
      {"17", 17},
      {"#40", 40},
      {"2013-03-10 14:22:05", 20},
      {"2013-03-10T14:22:30", 20},  // 25 s after beacon 20, 35 s before 21
      {"2013-03-10T14:22:40", 21},
      {"2013-03-10", 1},  // midnight, long before the first beacon
      {"2030-01-01 00:00:00", 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ScrollBar()->setValue(3);
    window_->SetGoToAsker([&](QWidget*) { return QString::fromLatin1(c.typed); });
    QTest::keyClick(window_.get(), Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(Position(), c.expected);
    EXPECT_EQ(ShownTexts(), TextsOf(*expected_, c.expected));
  }
  for (const char* nothing : {"0", "41", "tomorrow", "2013-13-45"}) {
    SCOPED_TRACE(nothing);
    ScrollBar()->setValue(3);
    window_->SetGoToAsker([&](QWidget*) { return QString::fromLatin1(nothing); });
    QTest::keyClick(window_.get(), Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(Position(), 3);
    EXPECT_TRUE(StatusLine()->text().startsWith(QStringLiteral("No beacon "))) << StatusLine()->text().toStdString();
  }
}

// Controls off the window never take the focus; Tab reaches the radio buttons and the scroll bar.
TEST_F(OperatorTest, TabStaysOnControlsThatCanBeSeen) {
  ActivateWindow();
  Selector(38)->setFocus();
  const QRect client = window_->centralWidget()->rect();
  bool reached_scroll = false, reached_radio = false;
  for (int press = 0; press < 400; ++press) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    const QRect on_client(focus->mapTo(window_->centralWidget(), QPoint(0, 0)), focus->size());
    ASSERT_TRUE(client.intersects(on_client)) << focus->objectName().toStdString() << " lies off the window";
    reached_scroll |= focus == ScrollBar();
    reached_radio |= qobject_cast<QRadioButton*>(focus) != nullptr && focus != Selector(38);
  }
  EXPECT_TRUE(reached_scroll);
  EXPECT_TRUE(reached_radio);
}

TEST_F(OperatorTest, RecentCapturesKeepTheLastEightNewestFirstAndGreyTheMissing) {
  std::vector<QString> paths;
  for (int i = 1; i <= 9; ++i) {
    paths.push_back(WriteCapture(QStringLiteral("pass%1.kss").arg(i), NumberedCapture(2)));
    Open(paths.back());
  }
  ASSERT_TRUE(QFile::remove(paths[7]));  // pass8 has gone away
  auto* menu = Find<QMenu>(QStringLiteral("MnuRecentCaptures"));
  ASSERT_NE(menu, nullptr);
  emit menu->aboutToShow();
  const QList<QAction*> entries = menu->actions();
  ASSERT_EQ(entries.size(), 8);
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    // The file's name, its folder on hover.
    const QString path = paths[static_cast<std::size_t>(8 - i)];
    EXPECT_EQ(entries[i]->text(), QStringLiteral("&%1 pass%2.kss").arg(i + 1).arg(9 - i));
    EXPECT_EQ(entries[i]->toolTip(), QDir::toNativeSeparators(path));
    EXPECT_EQ(entries[i]->isEnabled(), i != 1);
  }
  entries[4]->trigger();  // pass5
  EXPECT_EQ(window_->CaptureFileName(), paths[4]);
  EXPECT_EQ(BeaconReadout()->text(), QStringLiteral("#1 / 2"));
  // Kept between runs: a new window on the same settings lists them.
  ui::MainWindow next(std::make_unique<QSettings>(Path(QStringLiteral("settings.ini")), QSettings::IniFormat));
  auto* next_menu = next.findChild<QMenu*>(QStringLiteral("MnuRecentCaptures"));
  emit next_menu->aboutToShow();
  EXPECT_EQ(next_menu->actions().front()->toolTip(), QDir::toNativeSeparators(paths[4]));
}

TEST_F(OperatorTest, ACaptureDroppedOnTheWindowOpensAsFileOpenWould) {
  const QString dropped = WriteCapture(QStringLiteral("dropped.kss"), NumberedCapture(3));
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(dropped)});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window_.get(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window_.get(), &drop);
  QApplication::processEvents();
  EXPECT_EQ(window_->CaptureFileName(), dropped);
  EXPECT_EQ(BeaconReadout()->text(), QStringLiteral("#1 / 3"));
  EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("dropped.csv"))));

  // Several files: nothing opens, and the window says why.
  QMimeData two;
  two.setUrls({QUrl::fromLocalFile(path_), QUrl::fromLocalFile(dropped)});
  QDragEnterEvent enter_two(QPoint(10, 10), Qt::CopyAction, &two, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window_.get(), &enter_two);
  QDropEvent drop_two(QPointF(10, 10), Qt::CopyAction, &two, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window_.get(), &drop_two);
  QApplication::processEvents();
  EXPECT_EQ(window_->CaptureFileName(), dropped);
  EXPECT_EQ(BeaconReadout()->text(), QStringLiteral("#1 / 3"));
  EXPECT_TRUE(StatusLine()->text().startsWith(QStringLiteral("2 files dropped: one capture opens at a time")))
      << StatusLine()->text().toStdString();
}

// A value box never shows a cut value: a long text is set smaller, and one too long even for the
// smallest readable font carries its whole value on hover and is marked as cut. Which texts need
// which is a matter of the face the system has for the window's font list, so each is measured.
TEST_F(OperatorTest, LongValuesShrinkToFitOrAreMarkedAsCut) {
  const QString path =
      WriteCapture(QStringLiteral("wide.kss"),
                   Capture({NumberedBeacon(1).U32(107, 12345678).U32(111, 2147483647).F32(101, 3.0e38F), NumberedBeacon(2)}));
  Open(path);
  const double normal = ValueBox(35)->font().pointSizeF();
  EXPECT_EQ(ValueBox(34)->text().size(), 39);
  const auto width_at = [](const QLineEdit* box, double points) {
    QFont font = box->font();
    font.setPointSizeF(points);
    return QFontMetrics(font).horizontalAdvance(box->text());
  };
  struct Case {
    int channel;
    const char* text;
  };
  const Case cases[] = {
      {36, "12345678"},    // UHF #RX
      {37, "2147483647"},  // UHF #TX
      {34, nullptr},       // UHF RSSI: the 39 digits of the float nearest to 3e38, cut in any face
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel);
    QLineEdit* box = ValueBox(c.channel);
    const auto i = static_cast<std::size_t>(c.channel);
    EXPECT_EQ(box->text().toStdString(), c.text ? std::string(c.text) : TextsOf(*Decode(path), 1)[i]);
    const int room = ui::ChannelGrid::TextRoom(*box);
    const bool fits_as_it_is = width_at(box, normal) <= room;
    const bool cut = width_at(box, ui::ChannelGrid::kMinValuePoints) > room;
    EXPECT_EQ(box->font().pointSizeF() < normal, !fits_as_it_is);
    EXPECT_GE(box->font().pointSizeF(), ui::ChannelGrid::kMinValuePoints);
    if (!cut) {
      EXPECT_LE(width_at(box, box->font().pointSizeF()), room);
    }
    EXPECT_EQ(box->property("cut").toBool(), cut);
    EXPECT_EQ(box->toolTip(), cut ? box->text() : QString());
  }
  EXPECT_TRUE(ValueBox(34)->property("cut").toBool());
  // The next beacon's short values take the boxes' own font back, unmarked.
  ScrollBar()->setValue(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel);
    EXPECT_EQ(ValueBox(c.channel)->font().pointSizeF(), normal);
    EXPECT_FALSE(ValueBox(c.channel)->property("cut").toBool());
    EXPECT_TRUE(ValueBox(c.channel)->toolTip().isEmpty());
  }
}

// The read-out always shows its whole text; it grows to the left and the status line gives way.
TEST_F(OperatorTest, TheReadOutGrowsOverTheStatusLineAndIsNeverCut) {
  const QRect start = BeaconReadout()->geometry();
  const QString big = WriteCapture(QStringLiteral("big.kss"), NumberedCapture(100000));
  Open(big);
  ScrollBar()->setValue(99999);
  EXPECT_EQ(BeaconReadout()->text(), QStringLiteral("#99999 / 100000"));
  const QRect grown = BeaconReadout()->geometry();
  EXPECT_EQ(grown.right(), start.right());
  EXPECT_GE(grown.width() - 4, QFontMetrics(BeaconReadout()->font()).horizontalAdvance(BeaconReadout()->text()));
  EXPECT_LT(StatusLine()->geometry().right(), grown.left());
  ScrollBar()->setValue(1);
  EXPECT_GE(BeaconReadout()->width() - 4, QFontMetrics(BeaconReadout()->font()).horizontalAdvance(BeaconReadout()->text()));
}

TEST_F(OperatorTest, ALoadSaysWhatItFoundAndWhenItFoundNoBeacon) {
  EXPECT_EQ(StatusLine()->toolTip(), QStringLiteral("Found 40 beacons, 0 frames of other stations, 0 command-9 frames, "
                                                    "0 frames too short for a beacon, 0 bytes outside any frame"));
  const QString noise =
      WriteCapture(QStringLiteral("noise.kss"), Capture({NumberedBeacon(1).FromOtherStation(), NumberedBeacon(2).Command(9)}));
  Open(noise);
  EXPECT_EQ(StatusLine()->text(), QStringLiteral("No QIB-2 beacon in this file (found 0 beacons, 1 frame of other stations, "
                                                 "1 command-9 frame, 0 frames too short for a beacon, 0 bytes outside any "
                                                 "frame)"));
  EXPECT_EQ(ShownTexts(), RecordTexts{});
}

// The caption sits on the frame's top line, and the line does not move when a caption appears.
TEST_F(OperatorTest, GroupBoxFramesDoNotMoveWithTheirCaptions) {
  ui::MainWindow fresh(std::make_unique<QSettings>(Path(QStringLiteral("fresh.ini")), QSettings::IniFormat));
  auto* frame1 = fresh.findChild<QGroupBox*>(QStringLiteral("Frame1"));
  ASSERT_NE(frame1, nullptr);
  ASSERT_TRUE(frame1->title().isEmpty());
  auto frame_rect = [&] {
    QStyleOptionGroupBox option;
    option.initFrom(frame1);
    option.text = frame1->title();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    return frame1->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, frame1);
  };
  const QRect before = frame_rect();
  frame1->setTitle(QStringLiteral("PNI Mag X"));
  EXPECT_EQ(frame_rect(), before);
}

}  // namespace
}  // namespace qib2::uitest
