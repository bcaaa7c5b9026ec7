// The menus from the keyboard alone: access keys, F10, arrows that move between menus instead
// of stepping beacons, and the secondary windows' closing keys.

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "support/main_window_fixture.h"

namespace qib2::uitest {
namespace {

class MenuKeysTest : public MainWindowTest {
 protected:
  void SetUp() override {
    Open(WriteCapture(QStringLiteral("pass.kss"), NumberedCapture(5)));
    ScrollBar()->setValue(3);
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  }
  static QString OpenMenu() {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    return menu ? menu->objectName() : QString();
  }
  static void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::activePopupWidget();
    if (!target) target = QApplication::focusWidget();
    if (!target) target = QApplication::activeWindow();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, key, modifiers);
  }
};

TEST_F(MenuKeysTest, EveryMenuCaptionHasItsOwnAccessKey) {
  QList<QChar> keys;
  for (QAction* top : window_->menuBar()->actions()) {
    const QString text = top->text();
    const auto at = text.indexOf(u'&');
    ASSERT_GE(at, 0) << text.toStdString();
    const QChar key = text.at(at + 1).toUpper();
    EXPECT_FALSE(keys.contains(key)) << text.toStdString();
    keys.append(key);
  }
}

TEST_F(MenuKeysTest, AltFOpensFileRightMovesToTlmFileAndEnterWritesTheReport) {
  Press(Qt::Key_F, Qt::AltModifier);
  ASSERT_EQ(OpenMenu(), QStringLiteral("MnuFile"));
  Press(Qt::Key_Right);
  EXPECT_EQ(OpenMenu(), QStringLiteral("MnuSettings"));
  EXPECT_EQ(ScrollBar()->value(), 3);
  Press(Qt::Key_Return);
  EXPECT_EQ(OpenMenu(), QString());
  EXPECT_EQ(StatusLine()->text(), Path(QStringLiteral("pass.tlm")) + QStringLiteral(" written"));
  EXPECT_TRUE(QFile::exists(Path(QStringLiteral("pass.tlm"))));
  EXPECT_EQ(ScrollBar()->value(), 3);
}

// Whatever has the keyboard, the menu bar's keys are its own: no beacon steps under it.
TEST_F(MenuKeysTest, WhileAMenuHasTheKeyboardArrowsAndHomeEndLeaveTheBeaconAlone) {
  Press(Qt::Key_F10);
  ASSERT_EQ(OpenMenu(), QStringLiteral("MnuFile"));
  for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Home, Qt::Key_End, Qt::Key_PageDown}) {
    Press(key);
    EXPECT_EQ(ScrollBar()->value(), 3) << key;
  }
  Press(Qt::Key_Left);  // round to the last bar entry
  Press(Qt::Key_Escape);
  EXPECT_EQ(OpenMenu(), QString());
  // The bar itself, stepped through from the keyboard without a menu open.
  window_->menuBar()->setFocus();
  for (const Qt::Key key : {Qt::Key_Right, Qt::Key_Left, Qt::Key_End}) {
    QTest::keyClick(window_->menuBar(), key);
    EXPECT_EQ(ScrollBar()->value(), 3) << key;
  }
  for (QWidget* popup = QApplication::activePopupWidget(); popup; popup = QApplication::activePopupWidget()) {
    popup->close();
  }
  // Back in the window the keys step beacons again.
  Selector(38)->setFocus();
  QTest::keyClick(Selector(38), Qt::Key_Right);
  EXPECT_EQ(ScrollBar()->value(), 4);
}

TEST_F(MenuKeysTest, EscapeAndCtrlWCloseInfoAndBoardLayout) {
  struct Case {
    const char* menu;
    const char* window;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  };
  const Case cases[] = {
      {"MnuInfo", "Info", Qt::Key_Escape, Qt::NoModifier},
      {"MnuInfo", "Info", Qt::Key_W, Qt::ControlModifier},
      {"MnuLayout", "Layout", Qt::Key_Escape, Qt::NoModifier},
      {"MnuLayout", "Layout", Qt::Key_W, Qt::ControlModifier},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.window) + (c.key == Qt::Key_W ? " Ctrl+W" : " Escape"));
    Trigger(c.menu);
    QWidget* shown = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() == QLatin1String(c.window) && w->isVisible()) shown = w;
    }
    ASSERT_NE(shown, nullptr);
    shown->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(shown));
    QTest::keyClick(shown, c.key, c.modifiers);
    EXPECT_FALSE(shown->isVisible());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

}  // namespace
}  // namespace qib2::uitest
