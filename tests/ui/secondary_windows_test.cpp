#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>

#include "support/main_window_fixture.h"
#include "ui/info_window.h"
#include "ui/svg_picture.h"
#include "ui/window_style.h"

namespace qib2::uitest {
namespace {

class SecondaryWindowsTest : public MainWindowTest {
 protected:
  // The open top-level windows with this object name.
  static QList<QWidget*> Windows(const QString& name) {
    QList<QWidget*> found;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() == name && w->isVisible()) found.append(w);
    }
    return found;
  }
  static void DeleteClosedWindows() { QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

// F1 shows the guide, pictures and all; Help > Keys and Mouse only its table of keys, in the same
// window.
TEST_F(SecondaryWindowsTest, F1ShowsTheGuideAndHelpItsKeysInOneWindow) {
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  QTest::keyClick(window_.get(), Qt::Key_F1);
  auto guides = Windows(QStringLiteral("GuideWindow"));
  ASSERT_EQ(guides.size(), 1);
  auto* text = guides.front()->findChild<QTextBrowser*>(QStringLiteral("GuideText"));
  ASSERT_NE(text, nullptr);
  const QString guide = text->toPlainText();
  for (const char* part : {"The window", "Ctrl+G", "Reception times and sharing", "Screen readers"}) {
    EXPECT_TRUE(guide.contains(QLatin1String(part))) << part;
  }
  EXPECT_FALSE(guide.contains(QStringLiteral("](")));  // rendered, not shown as Markdown
  const QVariant picture = text->document()->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("main-window.png")));
  EXPECT_FALSE(picture.value<QImage>().isNull() && picture.value<QPixmap>().isNull());

  Trigger("MenuHelpKeys");
  guides = Windows(QStringLiteral("GuideWindow"));
  ASSERT_EQ(guides.size(), 1);
  const QString keys = text->toPlainText();
  EXPECT_TRUE(keys.contains(QStringLiteral("Ctrl+G")));
  EXPECT_TRUE(keys.contains(QStringLiteral("Shift+F10")));
  EXPECT_FALSE(keys.contains(QStringLiteral("Reception times and sharing")));
  guides.front()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(guides.front()));
  QTest::keyClick(guides.front(), Qt::Key_Escape);
  EXPECT_TRUE(Windows(QStringLiteral("GuideWindow")).isEmpty());
}

TEST_F(SecondaryWindowsTest, InfoChosenTwiceIsOneWindow) {
  Trigger("MnuInfo");
  Trigger("MnuInfo");
  const auto infos = Windows(QStringLiteral("Info"));
  ASSERT_EQ(infos.size(), 1);
  QWidget* info = infos.front();
  EXPECT_EQ(info->windowTitle(), QStringLiteral("Info"));
  EXPECT_EQ(info->size(), QSize(347, 182));
  EXPECT_NE(info->minimumSize(), info->maximumSize());  // the Info window can be resized
  EXPECT_EQ(info->palette().color(QPalette::Window), ui::kInfoGrey);
  EXPECT_FALSE(info->windowIcon().isNull());

  auto* version = info->findChild<QLabel*>(QStringLiteral("Label2"));
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->text(), QStringLiteral("Version 1.1    (March 10, 2013)"));
  EXPECT_EQ(version->text().size(), 31);
  auto* title = info->findChild<QLabel*>(QStringLiteral("Label1"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), QStringLiteral("QIB-2 Telemetry Decoder"));
  auto* link = info->findChild<QLabel*>(QStringLiteral("Label4"));
  ASSERT_NE(link, nullptr);
  EXPECT_TRUE(link->font().underline());
  EXPECT_EQ(link->palette().color(QPalette::WindowText), ui::kLinkBlue);
  auto* image = info->findChild<ui::SvgPicture*>(QStringLiteral("Image1"));
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(image->IsValid());
  EXPECT_EQ(image->geometry(), QRect(232, 8, 127, 166));
}

TEST_F(SecondaryWindowsTest, AClosedWindowIsCreatedAnewOnTheNextChoice) {
  for (const auto& [action, name] : {std::pair{"MnuInfo", "Info"}, std::pair{"MnuLayout", "Layout"}}) {
    SCOPED_TRACE(name);
    Trigger(action);
    const auto first = Windows(QLatin1String(name));
    ASSERT_EQ(first.size(), 1);
    QPointer<QWidget> closed = first.front();
    closed->close();
    DeleteClosedWindows();
    EXPECT_TRUE(closed.isNull());

    Trigger(action);
    EXPECT_EQ(Windows(QLatin1String(name)).size(), 1);
  }
}

TEST_F(SecondaryWindowsTest, BoardLayoutIsAFixedWhiteWindowWithTheDrawing) {
  Trigger("MnuLayout");
  Trigger("MnuLayout");
  const auto layouts = Windows(QStringLiteral("Layout"));
  ASSERT_EQ(layouts.size(), 1);
  QWidget* layout = layouts.front();
  EXPECT_EQ(layout->windowTitle(), QStringLiteral("Board Layout"));
  EXPECT_EQ(layout->size(), QSize(816, 381));
  EXPECT_EQ(layout->minimumSize(), layout->maximumSize());
  EXPECT_EQ(layout->palette().color(QPalette::Window), QColor(Qt::white));
  auto* image = layout->findChild<ui::SvgPicture*>(QStringLiteral("Image1"));
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(image->IsValid());
  EXPECT_EQ(image->geometry(), QRect(8, 8, 800, 367));
}

TEST_F(SecondaryWindowsTest, ExitAndClosingTheMainWindowBothCloseEveryWindow) {
  for (const char* ending : {"exit", "close box"}) {
    SCOPED_TRACE(ending);
    window_->show();
    Trigger("MnuInfo");
    Trigger("MnuLayout");
    ASSERT_EQ(Windows(QStringLiteral("Info")).size(), 1);

    if (std::string(ending) == "exit") {
      Trigger("MenuFileExit");
    } else {
      window_->close();
    }

    EXPECT_FALSE(window_->isVisible());
    EXPECT_TRUE(Windows(QStringLiteral("Info")).isEmpty());
    EXPECT_TRUE(Windows(QStringLiteral("Layout")).isEmpty());
    DeleteClosedWindows();
  }
}

}  // namespace
}  // namespace qib2::uitest
