// Sharing from the window, against a telemetry server on 127.0.0.1: the Sharing dialog and its
// file, File > Share Beacons... refused or done, the status row's sharing field, and a live
// reception shared as it arrives. The settings and the queue live in the test's folder.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QUrlQuery>
#include <functional>
#include <memory>

#include "archive/archive.h"
#include "archive/archive_import.h"
#include "archive/archive_location.h"
#include "frames/kiss_timestamp.h"
#include "share/share_settings_file.h"
#include "share/share_sink.h"
#include "share/sids_form.h"
#include "support/http_test_server.h"
#include "support/kiss_server.h"
#include "support/live_support.h"
#include "support/main_window_fixture.h"
#include "support/timestamp_frames.h"
#include "ui/sharing_dialog.h"

namespace qib2::uitest {
namespace {

using namespace std::chrono_literals;
using sharetest::Answer;
using sharetest::HttpTestServer;

constexpr std::int64_t kFirstReceived = 1'362'925'325'123;  // 2013-03-10 14:22:05.123 UTC

ReceptionTime At(std::int64_t ms) { return ReceptionTime(std::chrono::milliseconds(ms)); }

// Runs `step` on the next modal dialog once it is up; `step` closes it.
void OnNextModal(std::function<void(QWidget*)> step) {
  auto* poll = new QTimer;
  auto tries = std::make_shared<int>(0);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, tries, step = std::move(step)] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal && ++*tries < 500) return;
    poll->stop();
    poll->deleteLater();
    if (modal) step(modal);
  });
  poll->start(10);
}

template <typename T>
T* Child(QWidget* parent, const char* name) {
  T* found = parent->findChild<T*>(QLatin1String(name));
  if (!found) ADD_FAILURE() << "no " << name;
  return found;
}

QString Field(const QUrlQuery& form, const char* name) { return form.queryItemValue(QLatin1String(name), QUrl::FullyDecoded); }

class SharingWindowTest : public MainWindowTest {
 protected:
  SharingWindowTest() { window_->UseSharingFiles(SettingsPath(), QueuePath()); }

  QString SettingsPath() const { return Path(QStringLiteral("sharing.json")); }
  // Each case of a table its own queue.
  QString QueuePath() const { return Path(QStringLiteral("share-queue-%1.sqlite").arg(round_)); }

  // Complete settings for `server`, written as the dialog writes them, and read by the window.
  static ShareSettings Complete(const QUrl& server) {
    ShareSettings settings;
    settings.enabled = true;
    settings.callsign = QStringLiteral("DL1ABC");
    settings.location = StationLocation{49.73145, 8.95564};
    settings.norad_id = 25544;
    settings.servers.push_back(*ParseServer(server.toString()).value);
    return settings;
  }
  void UseSettings(const ShareSettings& settings) {
    QString error;
    ASSERT_TRUE(WriteShareSettings(SettingsPath(), settings, error)) << error.toStdString();
    window_->UseSharingFiles(SettingsPath(), QueuePath());
  }

  // Beacons 1..count; those in `dated` after a timestamp frame of kFirstReceived + 1000 n ms.
  QString DatedCapture(int count, const std::set<int>& dated, const QString& name = QStringLiteral("pass.kss")) const {
    test::Bytes bytes;
    for (int n = 1; n <= count; ++n) {
      if (dated.contains(n)) AppendKissTimestamp(At(kFirstReceived + 1000 * n), bytes);
      const test::Bytes beacon = NumberedBeacon(n).Kiss();
      bytes.insert(bytes.end(), beacon.begin(), beacon.end());
    }
    return WriteCapture(name, bytes);
  }

  int round_ = 0;

  QLineEdit* ShareStatus() const { return Find<QLineEdit>(QStringLiteral("ShareStatus")); }

  // File > Share Beacons..., confirmed.
  void ShareConfirmed() {
    OnNextModal([](QWidget* modal) {
      EXPECT_EQ(modal->objectName(), QStringLiteral("ShareConfirm"));
      if (auto* send = Child<QPushButton>(modal, "ShareConfirmSend")) send->click();
    });
    Trigger("MenuFileShare");
  }

  // Tools > Sharing..., worked by `step`, which closes the dialog.
  void InDialog(const std::function<void(ui::SharingDialog&)>& step) {
    bool reached = false;
    OnNextModal([&](QWidget* modal) {
      auto* dialog = qobject_cast<ui::SharingDialog*>(modal);
      if (!dialog) {
        ADD_FAILURE() << "not the Sharing dialog";
        if (auto* other = qobject_cast<QDialog*>(modal)) other->reject();
        return;
      }
      reached = true;
      step(*dialog);
      if (dialog->isVisible()) dialog->reject();
    });
    Trigger("MenuSharing");
    EXPECT_TRUE(reached);
  }
  static void Save(ui::SharingDialog& dialog) {
    Child<QDialogButtonBox>(&dialog, "SharingButtons")->button(QDialogButtonBox::Save)->click();
  }
  static void Type(ui::SharingDialog& dialog, const char* field, const QString& text) {
    Child<QLineEdit>(&dialog, field)->setText(text);
  }

  // Lets the window's events run for a while: what would be sent has had time to go.
  static void Settle(std::chrono::milliseconds time = 300ms) {
    livetest::RunUntil([] { return false; }, time);
  }
};

TEST_F(SharingWindowTest, SettingsGoThroughTheDialogIntoTheFileAndBackWithTheTokenNeverShown) {
  HttpTestServer http({Answer::kCreated});
  EXPECT_TRUE(ShareStatus()->isHidden());
  InDialog([&](ui::SharingDialog& dialog) {
    Child<QCheckBox>(&dialog, "SharingEnabled")->setChecked(true);
    Type(dialog, "SharingCallsign", QStringLiteral("dl1abc"));
    Type(dialog, "SharingPlace", QStringLiteral("jo62qm"));
    Type(dialog, "SharingNorad", QStringLiteral("25544"));
    Type(dialog, "SharingServerAddress", http.Url().toString());
    Type(dialog, "SharingServerToken", QStringLiteral("s3cret-token"));
    Child<QPushButton>(&dialog, "SharingAddServer")->click();
    Child<QPushButton>(&dialog, "SharingAddSatnogs")->click();
    EXPECT_TRUE(Child<QLabel>(&dialog, "SharingProblems")->text().isEmpty())
        << Child<QLabel>(&dialog, "SharingProblems")->text().toStdString();
    Save(dialog);
    EXPECT_FALSE(dialog.isVisible());
  });

  const Parsed<ShareSettings> saved = ReadShareSettings(SettingsPath());
  ASSERT_TRUE(saved.value) << saved.error.toStdString();
  EXPECT_TRUE(saved.value->enabled);
  EXPECT_EQ(saved.value->callsign, QStringLiteral("DL1ABC"));
  EXPECT_EQ(saved.value->locator, QStringLiteral("JO62QM"));
  EXPECT_EQ(saved.value->location, ParseLocator(QStringLiteral("JO62QM")).value);
  EXPECT_EQ(saved.value->norad_id, 25544);
  ASSERT_EQ(saved.value->servers.size(), 2u);
  EXPECT_EQ(saved.value->servers[0].url, http.Url());
  EXPECT_EQ(saved.value->servers[0].token, QStringLiteral("s3cret-token"));
  EXPECT_EQ(saved.value->servers[1].url, QUrl(QString::fromLatin1(kSatnogsTelemetryUrl)));
  EXPECT_EQ(saved.value->servers[1].auth_scheme, QStringLiteral("Token"));
  // On and complete: the status row says so.
  EXPECT_FALSE(ShareStatus()->isHidden());
  EXPECT_EQ(ShareStatus()->text(), QStringLiteral("Shared 0, 0 waiting, 0 failed"));

  // A window started later reads the file; the token is kept but shown nowhere.
  window_ =
      std::make_unique<ui::MainWindow>(std::make_unique<QSettings>(Path(QStringLiteral("settings.ini")), QSettings::IniFormat));
  window_->UseSharingFiles(SettingsPath(), QueuePath());
  InDialog([&](ui::SharingDialog& dialog) {
    EXPECT_TRUE(Child<QCheckBox>(&dialog, "SharingEnabled")->isChecked());
    EXPECT_EQ(Child<QLineEdit>(&dialog, "SharingCallsign")->text(), QStringLiteral("DL1ABC"));
    EXPECT_EQ(Child<QLineEdit>(&dialog, "SharingPlace")->text(), QStringLiteral("JO62QM"));
    EXPECT_EQ(Child<QLineEdit>(&dialog, "SharingNorad")->text(), QStringLiteral("25544"));
    auto* servers = Child<QTreeWidget>(&dialog, "SharingServers");
    ASSERT_EQ(servers->topLevelItemCount(), 2);
    EXPECT_EQ(servers->topLevelItem(0)->text(0), http.Url().toString());
    EXPECT_EQ(servers->topLevelItem(0)->text(1), QStringLiteral("set"));
    EXPECT_EQ(servers->topLevelItem(1)->text(1), QStringLiteral("none"));
    for (const QLineEdit* field : dialog.findChildren<QLineEdit*>()) {
      EXPECT_FALSE(field->text().contains(QStringLiteral("s3cret"))) << field->objectName().toStdString();
    }
    for (int row = 0; row < servers->topLevelItemCount(); ++row) {
      for (int column = 0; column < servers->columnCount(); ++column) {
        EXPECT_FALSE(servers->topLevelItem(row)->text(column).contains(QStringLiteral("s3cret")));
      }
    }
    // Saved again unchanged, the token stays in the file.
    Save(dialog);
  });
  EXPECT_EQ(ReadShareSettings(SettingsPath()).value->servers[0].token, QStringLiteral("s3cret-token"));
  // Nothing was queued, so nothing went anywhere.
  EXPECT_EQ(http.Connections(), 0);
}

TEST_F(SharingWindowTest, FieldsThatDoNotParseAreNamedAndNothingIsSaved) {
  struct Case {
    const char* field;
    const char* text;
    const char* problem;
  };
  const Case cases[] = {
      {"SharingCallsign", "DL1 ABC", "Callsign \"DL1 ABC\" may hold only"},
      {"SharingPlace", "91,8.9", "Latitude 91 is outside"},
      {"SharingPlace", "ZZ99", "Locator \"ZZ99\" is not a Maidenhead locator"},
      {"SharingNorad", "0", "NORAD number \"0\" is not a whole number of 1 or more"},
      {"SharingServerAddress", "ftp://example.org/", "Server \"ftp://example.org/\" is neither"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    InDialog([&](ui::SharingDialog& dialog) {
      Type(dialog, "SharingCallsign", QStringLiteral("DL1ABC"));
      Type(dialog, c.field, QString::fromUtf8(c.text));
      if (std::string_view(c.field) == "SharingServerAddress") Child<QPushButton>(&dialog, "SharingAddServer")->click();
      Save(dialog);
      EXPECT_TRUE(Child<QLabel>(&dialog, "SharingProblems")->text().contains(QString::fromUtf8(c.problem)))
          << Child<QLabel>(&dialog, "SharingProblems")->text().toStdString();
      EXPECT_TRUE(Child<QTreeWidget>(&dialog, "SharingServers")->topLevelItemCount() == 0);
    });
    EXPECT_FALSE(QFile::exists(SettingsPath()));
  }
  // Several at once are all named, one line each.
  InDialog([&](ui::SharingDialog& dialog) {
    Type(dialog, "SharingCallsign", QStringLiteral("DL1 ABC"));
    Type(dialog, "SharingPlace", QStringLiteral("ZZ99"));
    Type(dialog, "SharingNorad", QStringLiteral("abc"));
    Save(dialog);
    const QStringList lines = Child<QLabel>(&dialog, "SharingProblems")->text().split(u'\n');
    ASSERT_EQ(lines.size(), 3) << lines.join(u'|').toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Callsign \"DL1 ABC\"")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Locator \"ZZ99\"")));
    EXPECT_EQ(lines[2], QStringLiteral("NORAD number \"abc\" is not a whole number of 1 or more"));
  });
  EXPECT_FALSE(QFile::exists(SettingsPath()));
  // What is only missing is named too, and may be saved: sharing then waits for it.
  InDialog([&](ui::SharingDialog& dialog) {
    Child<QCheckBox>(&dialog, "SharingEnabled")->setChecked(true);
    Type(dialog, "SharingCallsign", QStringLiteral("DL1ABC"));
    EXPECT_EQ(Child<QLabel>(&dialog, "SharingProblems")->text(),
              QStringLiteral("Nothing is sent until these are set: no station location, no NORAD number of the "
                             "satellite, no server"));
    Save(dialog);
  });
  EXPECT_TRUE(QFile::exists(SettingsPath()));
  EXPECT_EQ(ShareStatus()->text(), QStringLiteral("Sharing incomplete"));
}

TEST_F(SharingWindowTest, IncompleteOrSwitchedOffSettingsShareNothingAndSayWhy) {
  HttpTestServer http({Answer::kCreated});
  struct Case {
    const char* name;
    std::function<void(ShareSettings&)> change;
    const char* why;
    const char* glance;
  };
  const Case cases[] = {
      {"off", [](ShareSettings& s) { s.enabled = false; }, "sharing is switched off", "Sharing off"},
      {"no NORAD number", [](ShareSettings& s) { s.norad_id.reset(); }, "no NORAD number of the satellite", "Sharing incomplete"},
      {"no place", [](ShareSettings& s) { s.location.reset(); }, "no station location", "Sharing incomplete"},
      {"no server", [](ShareSettings& s) { s.servers.clear(); }, "no server", "Sharing incomplete"},
  };
  const QString capture = DatedCapture(3, {1, 2, 3});
  Open(capture);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShareSettings settings = Complete(http.Url());
    c.change(settings);
    UseSettings(settings);
    EXPECT_EQ(ShareStatus()->text(), QLatin1String(c.glance));
    QString refusal;
    AnswerNextModal([&](QWidget* modal) {
      EXPECT_EQ(modal->objectName(), QStringLiteral("ShareRefused"));
      if (auto* box = qobject_cast<QMessageBox*>(modal)) refusal = box->text();
    });
    Trigger("MenuFileShare");
    EXPECT_TRUE(refusal.contains(QLatin1String(c.why))) << refusal.toStdString();
  }
  Settle();
  EXPECT_EQ(http.Connections(), 0);
  EXPECT_FALSE(QFile::exists(QueuePath()));
}

TEST_F(SharingWindowTest, UnusableFilesAreNamedAndLeftAsTheyAre) {
  HttpTestServer http({Answer::kCreated});
  Open(DatedCapture(2, {1, 2}));

  // Settings that do not read: sharing stays off, and the reason is given.
  const QByteArray notes = "not sharing settings, but somebody's notes\n";
  {
    QFile file(SettingsPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(notes);
  }
  window_->UseSharingFiles(SettingsPath(), QueuePath());
  EXPECT_EQ(ShareStatus()->text(), QStringLiteral("Sharing off: settings unreadable"));
  EXPECT_TRUE(ShareStatus()->toolTip().contains(SettingsPath())) << ShareStatus()->toolTip().toStdString();
  QString refusal;
  AnswerNextModal([&](QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) refusal = box->text();
  });
  Trigger("MenuFileShare");
  EXPECT_TRUE(refusal.contains(QStringLiteral("the sharing settings could not be read"))) << refusal.toStdString();
  QFile settings_file(SettingsPath());
  ASSERT_TRUE(settings_file.open(QIODevice::ReadOnly));
  EXPECT_EQ(settings_file.readAll(), notes);
  settings_file.close();

  // Another file where the queue would be: nothing is queued into it or sent.
  {
    QFile file(QueuePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(notes);
  }
  UseSettings(Complete(http.Url()));
  EXPECT_EQ(ShareStatus()->text(), QStringLiteral("Sharing stopped: queue unusable"));
  EXPECT_TRUE(ShareStatus()->toolTip().contains(QStringLiteral("is not a share queue")))
      << ShareStatus()->toolTip().toStdString();
  ShareConfirmed();
  EXPECT_TRUE(StatusLine()->text().startsWith(QStringLiteral("pass.kss: nothing shared, the share queue failed: ")))
      << StatusLine()->text().toStdString();
  Settle();
  EXPECT_EQ(http.Connections(), 0);
  QFile queue_file(QueuePath());
  ASSERT_TRUE(queue_file.open(QIODevice::ReadOnly));
  EXPECT_EQ(queue_file.readAll(), notes);
}

TEST_F(SharingWindowTest, SharingAsksFirstAndCancelSendsNothing) {
  HttpTestServer http({Answer::kCreated});
  ShareSettings settings = Complete(http.Url());
  settings.servers.push_back(*ParseServer(QStringLiteral("https://telemetry.example.org/api/")).value);
  UseSettings(settings);
  Open(DatedCapture(3, {1, 3}));
  const QString status = StatusLine()->text();
  const QString glance = ShareStatus()->text();
  QString asked;
  OnNextModal([&](QWidget* modal) {
    EXPECT_EQ(modal->objectName(), QStringLiteral("ShareConfirm"));
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      asked = box->text();
      box->button(QMessageBox::Cancel)->click();
    }
  });
  Trigger("MenuFileShare");
  EXPECT_EQ(asked,
            QStringLiteral("Share 2 beacons of pass.kss with a reception time to these servers:\n") +
                http.Url().toDisplayString() +
                QStringLiteral("\nhttps://telemetry.example.org/api/\n\n1 beacon without a reception time will not be sent."));
  EXPECT_EQ(StatusLine()->text(), status);
  Settle();
  EXPECT_EQ(http.Connections(), 0);
  EXPECT_EQ(ShareStatus()->text(), glance);
}

TEST_F(SharingWindowTest, TheRefusalOffersTheDialog) {
  Open(DatedCapture(1, {1}));
  bool dialog_came = false;
  AnswerNextModal([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    // The dialog comes up from inside this click's handler.
    OnNextModal([&](QWidget* next) {
      dialog_came = qobject_cast<ui::SharingDialog*>(next) != nullptr;
      if (auto* dialog = qobject_cast<QDialog*>(next)) dialog->reject();
    });
    Child<QPushButton>(box, "ShareRefusedSettings")->click();
  });
  Trigger("MenuFileShare");
  EXPECT_TRUE(dialog_came);
}

TEST_F(SharingWindowTest, ASharedCaptureReachesTheServerWithExactlyItsDatedBeaconsAndTimes) {
  struct Case {
    std::set<int> dated;
    const char* summary;
  };
  const Case cases[] = {
      {{1, 2, 3, 4}, "pass.kss: 4 queued to share"},
      {{1, 3}, "pass.kss: 2 queued to share; 2 without a reception time, not shared (beacon 2, 4)"},
      {{}, "pass.kss: nothing shared: none of its 4 beacons has a reception time (no timestamp frame before them)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.summary);
    ++round_;
    HttpTestServer http({Answer::kCreated});
    UseSettings(Complete(http.Url()));
    const QString capture = DatedCapture(4, c.dated);
    Open(capture);
    // With no dated beacon nothing is asked.
    c.dated.empty() ? Trigger("MenuFileShare") : ShareConfirmed();
    EXPECT_EQ(StatusLine()->text(), QLatin1String(c.summary));
    const auto expected = static_cast<std::int64_t>(c.dated.size());
    ASSERT_TRUE(livetest::RunUntil([&] {
      return ShareStatus()->text().startsWith(QStringLiteral("Shared %1, 0 waiting, 0 failed").arg(expected));
    })) << ShareStatus()->text().toStdString();
    Settle();
    ASSERT_EQ(static_cast<std::int64_t>(http.Requests().size()), expected);

    // Each dated beacon once, with its own time, in the order received.
    const std::unique_ptr<BeaconStore> store = Decode(capture);
    std::size_t request = 0;
    for (const int n : c.dated) {
      const QUrlQuery form(QString::fromLatin1(http.Requests()[request++].body));
      EXPECT_EQ(Field(form, "timestamp"), SidsTimestamp(At(kFirstReceived + 1000 * n)));
      EXPECT_EQ(Field(form, "frame"), QString::fromLatin1(BeaconAx25Frame(*store->Frame(n)).toHex().toUpper()));
      EXPECT_EQ(Field(form, "source"), QStringLiteral("DL1ABC"));
      EXPECT_EQ(Field(form, "noradID"), QStringLiteral("25544"));
    }
    if (expected > 0) {
      EXPECT_TRUE(ShareStatus()->text().endsWith(QStringLiteral(" | 127.0.0.1: 201"))) << ShareStatus()->text().toStdString();
    }
  }
}

// An archive on screen is shared with the times this station heard its beacons; another
// station's reception of beacon 4 gives it no time of this station's.
TEST_F(SharingWindowTest, AnArchiveOnScreenIsSharedWithThisStationsTimes) {
  const QString archive = Path(QStringLiteral("passes.sqlite"));
  {
    Archive::Opened opened = Archive::Open(*ParseArchiveLocation(archive).location, Archive::Access::kWrite);
    ASSERT_TRUE(opened.archive) << opened.error.toStdString();
    const TextFormats formats(QLocale::c());
    const std::pair<QString, QString> imports[] = {{DatedCapture(4, {1, 3}), QStringLiteral("DL1ABC")},
                                                   {DatedCapture(4, {4}, QStringLiteral("other.kss")), QStringLiteral("DL2BB")}};
    for (const auto& [capture, station] : imports) {
      CaptureLoader loader;
      const ImportResult imported = ImportCapture(*opened.archive, loader, capture, formats, station, {});
      ASSERT_TRUE(imported.archive_error.isEmpty()) << imported.archive_error.toStdString();
    }
  }
  HttpTestServer http({Answer::kCreated});
  UseSettings(Complete(http.Url()));
  window_->OpenArchive(archive);
  ASSERT_EQ(window_->BeaconCount(), 4);
  ShareConfirmed();
  EXPECT_EQ(StatusLine()->text(),
            archive + QStringLiteral(": 2 queued to share; 2 without a reception time, not shared (beacon 2, 4)"));
  ASSERT_TRUE(livetest::RunUntil([&] { return http.Requests().size() == 2; })) << http.Requests().size();
  for (std::size_t i = 0; i < 2; ++i) {
    const int n = i == 0 ? 1 : 3;
    const QUrlQuery form(QString::fromLatin1(http.Requests()[i].body));
    EXPECT_EQ(Field(form, "timestamp"), SidsTimestamp(At(kFirstReceived + 1000 * n)));
    EXPECT_EQ(Field(form, "frame"), QString::fromLatin1(BeaconAx25Frame(NumberedBeacon(n).Positions()).toHex().toUpper()));
  }
}

TEST_F(SharingWindowTest, TheStatusRowAndTheDialogShowWhatTheServerAnswered) {
  struct Case {
    Answer answer;
    const char* glance;
    std::int64_t waiting;
    std::int64_t failed;
    const char* last;
  };
  const Case cases[] = {
      {Answer::kCreated, "Shared 2, 0 waiting, 0 failed | 127.0.0.1: 201", 0, 0, "201"},
      {Answer::kBadRequest, "Shared 0, 0 waiting, 2 failed | 127.0.0.1: 400: frame: not a valid hexadecimal string", 0, 2,
       "400: frame: not a valid hexadecimal string"},
      // A 500 makes the server wait before its next attempt: the second beacon waits too.
      {Answer::kServerError, "Shared 0, 2 waiting, 0 failed | 127.0.0.1: 500: database is down", 2, 0, "500: database is down"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.glance);
    ++round_;
    HttpTestServer http({c.answer});
    UseSettings(Complete(http.Url()));
    Open(DatedCapture(2, {1, 2}));
    ShareConfirmed();
    ASSERT_TRUE(livetest::RunUntil([&] { return ShareStatus()->text() == QLatin1String(c.glance); }))
        << ShareStatus()->text().toStdString();
    EXPECT_TRUE(
        ShareStatus()->toolTip().contains(http.Url().toString() + QStringLiteral(" last answered: ") + QLatin1String(c.last)))
        << ShareStatus()->toolTip().toStdString();
    // The status line keeps its room: the sharing field takes at most a third of the row.
    EXPECT_GE(StatusLine()->width(), ShareStatus()->width());
    EXPECT_LE(ShareStatus()->geometry().right(), BeaconReadout()->geometry().left());
    EXPECT_GE(ShareStatus()->geometry().left(), StatusLine()->geometry().right());

    if (c.waiting > 0) {
      // Shared again while they wait, nothing is queued twice and the server is not asked again
      // before its wait is over.
      const std::size_t asked = http.Requests().size();
      ShareConfirmed();
      EXPECT_EQ(StatusLine()->text(), QStringLiteral("pass.kss: 0 queued to share, 2 queued before"));
      Settle();
      EXPECT_EQ(http.Requests().size(), asked);
    }

    InDialog([&](ui::SharingDialog& dialog) {
      auto* servers = Child<QTreeWidget>(&dialog, "SharingServers");
      ASSERT_EQ(servers->topLevelItemCount(), 1);
      const QTreeWidgetItem* row = servers->topLevelItem(0);
      EXPECT_EQ(row->text(2), QString::number(c.waiting));
      EXPECT_EQ(row->text(3), QString::number(c.failed));
      EXPECT_EQ(row->text(4), QLatin1String(c.last));
    });
  }
}

TEST_F(SharingWindowTest, ALiveReceptionIsSharedAsItArrivesStampedWithItsArrival) {
  HttpTestServer http({Answer::kCreated});
  UseSettings(Complete(http.Url()));
  const test::Bytes capture = NumberedCapture(5);
  livetest::KissServer tnc({livetest::ServerPart{std::string(capture.begin(), capture.end()), false}}, 7);
  window_->Live().SetAsker([&](QWidget*) {
    return std::optional(ReceptionOptions{
        .tnc = TncAddress::Tcp(QStringLiteral("127.0.0.1"), tnc.Port()), .record_dir = dir_.path(), .reconnect = false});
  });
  const ReceptionTime start = test::NowMs();
  Trigger("MenuFileConnect");
  ASSERT_TRUE(livetest::RunUntil([&] { return http.Requests().size() == 5 && window_->BeaconCount() == 5; }))
      << http.Requests().size();
  const ReceptionTime end = test::NowMs();
  Trigger("MenuFileDisconnect");

  for (std::int64_t n = 1; n <= 5; ++n) {
    SCOPED_TRACE(n);
    const QUrlQuery form(QString::fromLatin1(http.Requests()[static_cast<std::size_t>(n - 1)].body));
    EXPECT_EQ(Field(form, "frame"), QString::fromLatin1(BeaconAx25Frame(*window_->Store().Frame(n)).toHex().toUpper()));
    const std::optional<ReceptionTime> received = window_->Store().Received(n);
    ASSERT_TRUE(received);
    EXPECT_GE(*received, start);
    EXPECT_LE(*received, end);
    EXPECT_EQ(Field(form, "timestamp"), SidsTimestamp(*received));
  }
  ASSERT_TRUE(livetest::RunUntil([&] { return ShareStatus()->text().startsWith(QStringLiteral("Shared 5, 0 waiting")); }))
      << ShareStatus()->text().toStdString();
}

TEST_F(SharingWindowTest, ALiveReceptionWhileSharingIsOffQueuesNothing) {
  HttpTestServer http({Answer::kCreated});
  ShareSettings settings = Complete(http.Url());
  settings.enabled = false;
  UseSettings(settings);
  const test::Bytes capture = NumberedCapture(3);
  livetest::KissServer tnc({livetest::ServerPart{std::string(capture.begin(), capture.end()), false}}, 7);
  window_->Live().SetAsker([&](QWidget*) {
    return std::optional(ReceptionOptions{
        .tnc = TncAddress::Tcp(QStringLiteral("127.0.0.1"), tnc.Port()), .record_dir = dir_.path(), .reconnect = false});
  });
  Trigger("MenuFileConnect");
  ASSERT_TRUE(livetest::RunUntil([&] { return window_->BeaconCount() == 3; }));
  Settle();
  Trigger("MenuFileDisconnect");
  EXPECT_EQ(http.Connections(), 0);
  EXPECT_FALSE(QFile::exists(QueuePath()));
}

}  // namespace
}  // namespace qib2::uitest
