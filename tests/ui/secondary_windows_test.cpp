#include <QApplication>
#include <QLabel>
#include <QPointer>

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
