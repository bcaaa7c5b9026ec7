// Go to Beacon by a date-time typed as the window shows it, in the C and the German locale, or
// in ISO; what it says for a date-time outside the capture, and that its messages give way.

#include <QTest>
#include <functional>

#include "support/main_window_fixture.h"
#include "ui/go_to_beacon.h"

namespace qib2::uitest {
namespace {

class GoToBeaconTest : public MainWindowTest {
 protected:
  void SetUp() override {
    path_ = WriteCapture(QStringLiteral("pass.kss"), NumberedCapture(40));
    Open(path_);
    store_ = Decode(path_);
  }
  // Types `text` into the go-to dialog.
  void GoTo(const QString& text) {
    window_->SetGoToAsker([text](QWidget*) { return text; });
    QTest::keyClick(window_.get(), Qt::Key_G, Qt::ControlModifier);
  }

  QString path_;
  std::unique_ptr<BeaconStore> store_;
};

// NumberedBeacon(n) has its FCPU clock at 2013-03-10 14:02:05 + n minutes.
TEST_F(GoToBeaconTest, TakesTheDateTimeAsShownInTheLocaleOrInIso) {
  struct Case {
    const char* locale;
    const char* typed;
    std::int64_t beacon;  // 0: no beacon
    bool outside;
  };
  const Case cases[] = {
      {"C", "10 Mar 2013 14:22:05", 20, false},
      {"C", " 10 Mar 2013 14:22:40 ", 21, false},
      {"C", "10 Mar 2013", 1, true},  // the date alone is its midnight
      {"C", "10.03.2013 14:22:05", 0, false},
      {"de_DE", "10.03.2013 14:22:05", 20, false},
      {"de_DE", "10.03.2013 14:42:05", 40, false},
      {"de_DE", "11.03.2013 00:00:00", 40, true},
      {"de_DE", "10.03.2013", 1, true},
      {"de_DE", "10 Mar 2013 14:22:05", 0, false},
      {"de_DE", "31.02.2013 14:22:05", 0, false},
      {"C", "2013-03-10 14:22:05", 20, false},  // ISO in every locale
      {"de_DE", "2013-03-10T14:22:30", 20, false},
      {"de_DE", "2013-03-10", 1, true},
      {"C", "2012-12-31 23:59:59", 1, true},
      {"C", "10 Mar 2013 14:22", 20, false},  // without the seconds, in every form
      {"de_DE", "10.03.2013 14:22", 20, false},
      {"C", "2013-03-10 14:22", 20, false},
      {"C", "10 Mar 2013 14:2", 0, false},
      {"C", "#17", 17, false},
      {"C", "41", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " '" + c.typed + "'");
    const auto target = ui::BeaconToGoTo(QString::fromUtf8(c.typed), *store_, QLocale(QLatin1String(c.locale)));
    if (c.beacon == 0) {
      EXPECT_FALSE(target.has_value());
      continue;
    }
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(target->beacon, c.beacon);
    EXPECT_EQ(target->outside, c.outside);
  }
}

TEST_F(GoToBeaconTest, ADateTimeOutsideTheCaptureNamesTheNearestBeacon) {
  const QString status = StatusLine()->text();
  GoTo(QStringLiteral("2030-01-01 00:00:00"));
  EXPECT_EQ(ScrollBar()->value(), 40);
  const QString last = QString::fromStdString(formats_.DateTimeText(1362924125 + 60 * 40));
  EXPECT_EQ(StatusLine()->text(),
            QStringLiteral("2030-01-01 00:00:00 lies outside this capture: nearest is beacon #40 (") + last + u')');
  // A jump inside the capture takes the message away, and so does one by number.
  GoTo(QStringLiteral("2013-03-10 14:22:05"));
  EXPECT_EQ(ScrollBar()->value(), 20);
  EXPECT_EQ(StatusLine()->text(), status);
}

TEST_F(GoToBeaconTest, AnErrorGivesWayToTheNextSuccessfulJump) {
  const QString status = StatusLine()->text();
  // What does not parse is told what Go to Beacon takes; a number beyond the capture, its range.
  GoTo(QStringLiteral("tomorrow"));
  const QString takes = StatusLine()->text();
  EXPECT_TRUE(
      takes.startsWith(QStringLiteral("No beacon tomorrow: Go to Beacon takes a beacon number (1 to 40) or an "
                                      "FCPU date-time in UTC, such as ")))
      << takes.toStdString();
  EXPECT_TRUE(takes.endsWith(QStringLiteral(" or 2013-03-10 14:22"))) << takes.toStdString();
  GoTo(QStringLiteral("99"));
  EXPECT_EQ(StatusLine()->text(), QStringLiteral("No beacon 99 in this capture: it holds beacons 1 to 40"));
  GoTo(QStringLiteral("12"));
  EXPECT_EQ(ScrollBar()->value(), 12);
  EXPECT_EQ(StatusLine()->text(), status);
  // A message put there since is not the go-to's to take away.
  GoTo(QStringLiteral("tomorrow"));
  Trigger("WriteTLMFile");
  const QString written = StatusLine()->text();
  GoTo(QStringLiteral("13"));
  EXPECT_EQ(StatusLine()->text(), written);
}

TEST_F(GoToBeaconTest, AMessageGivesWayToTheNextAction) {
  const QString status = StatusLine()->text();
  struct Case {
    const char* action;
    std::function<void()> run;
  };
  const Case cases[] = {
      {"a step through beacons", [this] { QTest::keyClick(ScrollBar(), Qt::Key_Right); }},
      {"a channel charted", [this] { QTest::mouseClick(Selector(60), Qt::LeftButton); }},
      {"a load", [this] { Open(path_); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    GoTo(QStringLiteral("abc"));
    ASSERT_TRUE(StatusLine()->text().startsWith(QStringLiteral("No beacon abc"))) << StatusLine()->text().toStdString();
    c.run();
    EXPECT_EQ(StatusLine()->text(), status);
  }
}

TEST_F(GoToBeaconTest, TheWindowTakesItsOwnDateTimeText) {
  // What the value box of the FCPU clock shows, typed back, finds that beacon.
  ScrollBar()->setValue(27);
  const QString shown = ValueBox(1)->text();
  ScrollBar()->setValue(3);
  GoTo(shown);
  EXPECT_EQ(ScrollBar()->value(), 27) << shown.toStdString();
}

}  // namespace
}  // namespace qib2::uitest
