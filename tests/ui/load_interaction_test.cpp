#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProgressBar>

#include "support/main_window_fixture.h"
#include "ui/chart/channel_chart.h"

namespace qib2::uitest {
namespace {

constexpr int kLongLoad = 200;

class LoadInteractionTest : public MainWindowTest {
 protected:
  // The files the load left; the window's settings, which the fixture keeps in the same folder
  // and the window writes its size to on closing, are not the load's.
  QStringList FilesInFolder() const {
    QStringList files = QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden);
    files.removeAll(QStringLiteral("settings.ini"));
    return files;
  }
};

TEST_F(LoadInteractionTest, DuringALoadOnlyOpenIsUnavailableAndHandlersSeeTheBeaconsSoFar) {
  Open(WriteCapture(QStringLiteral("first.kss"), NumberedCapture(3)));
  const QString path = WriteCapture(QStringLiteral("long.kss"), NumberedCapture(kLongLoad));
  int dialogs = 0;
  window_->SetFileChooser([&](QWidget*) {
    ++dialogs;
    return path;
  });

  bool ran = false;
  DuringNextLoad([&] {
    ran = true;
    EXPECT_TRUE(window_->IsLoading());
    EXPECT_FALSE(Action("MenuFileOpen")->isEnabled());
    for (const char* usable : {"WriteTLMFile", "MenuFileExit", "MnuInfo", "MnuLayout"}) {
      EXPECT_TRUE(Action(usable)->isEnabled()) << usable;
    }
    EXPECT_TRUE(ScrollBar()->isEnabled());
    // No load starts inside another, whichever way it is asked for.
    Trigger("MenuFileOpen");
    window_->LoadCaptureFile(path);

    const std::int64_t so_far = window_->BeaconCount();
    EXPECT_GE(so_far, 1);
    EXPECT_LT(so_far, kLongLoad);
    // The scroll bar reaches the beacons so far and no further: the read-out never names a beacon
    // the load has not brought yet.
    ScrollBar()->setValue(kLongLoad);
    EXPECT_EQ(BeaconReadout()->text(), QStringLiteral("#%1 / %1").arg(so_far));
    Selector(12)->click();
    EXPECT_EQ(window_->Chart().PlottedCount(), so_far);
    Trigger("WriteTLMFile");
    EXPECT_EQ(StatusLine()->text(), Path(QStringLiteral("long.tlm")) + QStringLiteral(" written"));
  });
  Trigger("MenuFileOpen");

  EXPECT_TRUE(ran);
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(window_->BeaconCount(), kLongLoad);
  EXPECT_EQ(window_->Chart().PlottedCount(), kLongLoad);
  EXPECT_TRUE(Action("MenuFileOpen")->isEnabled());
  // The load ends standing on beacon 1, wherever the user had moved meanwhile.
  EXPECT_EQ(BeaconReadout()->text(), QStringLiteral("#1 / %1").arg(kLongLoad));
  EXPECT_EQ(ScrollBar()->value(), 1);
}

TEST_F(LoadInteractionTest, DuringALoadEveryPartShowsTheNewCaptureOnly) {
  Open(WriteCapture(QStringLiteral("first.kss"), NumberedCapture(300)));
  ScrollBar()->setValue(180);
  ASSERT_EQ(BeaconReadout()->text(), QStringLiteral("#180 / 300"));
  const QString path = WriteCapture(QStringLiteral("long.kss"), NumberedCapture(kLongLoad));
  window_->SetFileChooser([&](QWidget*) { return path; });
  bool ran = false;
  DuringNextLoad([&] {
    ran = true;
    const std::int64_t so_far = window_->BeaconCount();
    ASSERT_GE(so_far, 1);
    EXPECT_EQ(BeaconReadout()->text(), QStringLiteral("#1 / %1").arg(so_far));
    EXPECT_EQ(ScrollBar()->value(), 1);
    EXPECT_EQ(ScrollBar()->maximum(), so_far);
    EXPECT_EQ(ShownTexts(), TextsOf(*Decode(path), 1));
    // The chart of the capture before is gone; it is drawn again when the load ends.
    EXPECT_LE(window_->Chart().PlottedCount(), so_far);
  });
  Trigger("MenuFileOpen");
  EXPECT_TRUE(ran);
  EXPECT_EQ(BeaconReadout()->text(), QStringLiteral("#1 / %1").arg(kLongLoad));
  EXPECT_EQ(window_->Chart().PlottedCount(), kLongLoad);
}

TEST_F(LoadInteractionTest, ALoadThatTakesAWhileShowsItsProgressUntilItEnds) {
  window_->SetProgressDelay(std::chrono::milliseconds(0));
  auto* bar = Find<QProgressBar>(QStringLiteral("LoadProgress"));
  ASSERT_NE(bar, nullptr);
  EXPECT_FALSE(bar->isVisible());

  bool ran = false;
  DuringNextLoad([&] {
    ran = true;
    EXPECT_TRUE(bar->isVisible());
    EXPECT_GE(bar->value(), 0);
    EXPECT_LE(bar->value(), bar->maximum());
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
  });
  Open(WriteCapture(QStringLiteral("long.kss"), NumberedCapture(kLongLoad)));

  EXPECT_TRUE(ran);
  EXPECT_FALSE(bar->isVisible());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(LoadInteractionTest, EndingTheProgramMidLoadLeavesNoCsvOrTemporaryFile) {
  for (const char* ending : {"exit", "close box"}) {
    SCOPED_TRACE(ending);
    window_->show();
    Trigger("MnuInfo");
    const QString path = WriteCapture(QStringLiteral("long.kss"), NumberedCapture(kLongLoad));

    DuringNextLoad([&] {
      if (std::string(ending) == "exit") {
        Trigger("MenuFileExit");
      } else {
        window_->close();
      }
    });
    Open(path);

    EXPECT_FALSE(window_->IsLoading());
    EXPECT_LT(window_->BeaconCount(), kLongLoad);
    EXPECT_EQ(FilesInFolder(), QStringList{QStringLiteral("long.kss")});
    EXPECT_FALSE(window_->isVisible());
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

}  // namespace
}  // namespace qib2::uitest
