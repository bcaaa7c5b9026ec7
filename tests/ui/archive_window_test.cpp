// The window with an archive, on SQLite and on the real PostgreSQL server CTest starts: File >
// Import Captures... sums up new beacons and repeats and then shows the archive; File > Open
// Archive... shows each beacon once in FCPU-time order in the grid, the scroll bar and the chart;
// what is not an archive is refused and the view stays as it was.

#include <sys/stat.h>

#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QSqlQuery>
#include <QTableView>
#include <chrono>
#include <optional>

#include "archive/archive.h"
#include "archive/submission_store.h"
#include "frames/kiss_timestamp.h"
#include "ui/sharing.h"
#include "support/archive_backend.h"
#include "support/main_window_fixture.h"
#include "ui/archive_dialog.h"
#include "ui/chart/channel_chart.h"
#include "ui/import_summary.h"

namespace qib2::uitest {
namespace {

using archivetest::ArchivePlace;
using archivetest::Backend;

test::Bytes Beacons(std::initializer_list<int> numbers) {
  std::vector<BeaconBytes> beacons;
  for (int n : numbers) beacons.push_back(NumberedBeacon(n));
  return Capture(beacons);
}

struct SeenBox {
  QString object_name;
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
};

void RecordNextBox(SeenBox& seen) {
  AnswerNextModal([&seen](QWidget* modal) {
    seen.object_name = modal->objectName();
    seen.title = modal->windowTitle();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      seen.text = box->text();
      seen.icon = box->icon();
    }
  });
}

class ArchiveWindowTest : public MainWindowTest, public testing::WithParamInterface<Backend> {
 protected:
  void SetUp() override {
    QString why;
    place_ = ArchivePlace::Make(GetParam(), why);
    if (!place_) GTEST_SKIP() << why.toStdString();
    window_->SetArchiveChooser([this](QWidget*, ui::ArchiveDialog::Purpose purpose, const QStringList& recent, const QString&) {
      asked_purposes_.push_back(purpose);
      asked_recent_ = recent;
      return ui::ArchiveChoice{archive_choice_, QStringLiteral("DL1AA")};
    });
    window_->SetCapturesChooser([this](QWidget*) { return captures_choice_; });
    archive_choice_ = place_->Address();
  }

  // File > Import Captures..., answered with `captures` and the test's archive; the summary box
  // is recorded and closed.
  SeenBox Import(const QStringList& captures) {
    captures_choice_ = captures;
    SeenBox seen;
    RecordNextBox(seen);
    Trigger("MenuFileImport");
    return seen;
  }

  std::unique_ptr<ArchivePlace> place_;
  QString archive_choice_;
  QStringList captures_choice_;
  std::vector<ui::ArchiveDialog::Purpose> asked_purposes_;
  QStringList asked_recent_;
};

// Two captures that share beacon 3, other beacons out of FCPU order: the archive shows 1..5 once,
// each exactly as a capture of 1..5 shows it.
TEST_P(ArchiveWindowTest, ImportedCapturesShowEachBeaconOnceInFcpuOrder) {
  const QString first = WriteCapture(QStringLiteral("first.kss"), Beacons({5, 1, 3}));
  const QString second = WriteCapture(QStringLiteral("second.kss"), Beacons({3, 2, 4}));
  const auto expected = Decode(WriteCapture(QStringLiteral("ordered.kss"), NumberedCapture(5)));

  const SeenBox summary = Import({first, second});

  EXPECT_EQ(summary.object_name, QStringLiteral("ImportSummary"));
  EXPECT_EQ(summary.icon, QMessageBox::Information);
  const QString name = window_->ArchiveShown();
  EXPECT_EQ(name, place_->Location().Display());
  EXPECT_EQ(summary.text, QStringLiteral("2 captures imported into %1: 5 new beacons, 1 repeats.\n\n"
                                         "first.kss: 3 beacons: 3 new, 0 repeats\n"
                                         "second.kss: 3 beacons: 2 new, 1 repeats")
                              .arg(name));
  // The captures' own CSVs are written as with File > Open.
  EXPECT_TRUE(QFile::exists(Path(QStringLiteral("first.csv"))));
  EXPECT_TRUE(QFile::exists(Path(QStringLiteral("second.csv"))));

  ASSERT_EQ(window_->BeaconCount(), 5);
  EXPECT_EQ(StatusLine()->text(), name);
  EXPECT_EQ(BeaconReadout()->text(), QStringLiteral("#1 / 5"));
  EXPECT_EQ(ScrollBar()->maximum(), 5);
  EXPECT_EQ(ShownTexts(), TextsOf(*expected, 1));
  ScrollBar()->setValue(4);
  EXPECT_EQ(ShownTexts(), TextsOf(*expected, 4));
  EXPECT_EQ(BeaconReadout()->text(), QStringLiteral("#4 / 5"));
  QList<QPointF> points;
  for (int n = 1; n <= 5; ++n) points.append(QPointF(n, RecordOf(*expected, n).Value(38)));
  EXPECT_EQ(window_->Chart().Points(), points);
  EXPECT_TRUE(Action("MenuFileOpen")->isEnabled());
  EXPECT_TRUE(Action("MenuFileImport")->isEnabled());
}

TEST_P(ArchiveWindowTest, ACaptureImportedAgainAddsNothingAndSaysSo) {
  const QString capture = WriteCapture(QStringLiteral("pass.kss"), Beacons({1, 2, 3}));
  Import({capture});
  const SeenBox again = Import({capture});

  EXPECT_TRUE(
      again.text.startsWith(QStringLiteral("1 capture imported into %1: 0 new beacons, 3 repeats.\n\npass.kss: imported before (")
                                .arg(window_->ArchiveShown())))
      << again.text.toStdString();
  EXPECT_TRUE(again.text.endsWith(QStringLiteral("): nothing added")));
  EXPECT_EQ(window_->BeaconCount(), 3);
  // The import offers the archive on screen first.
  ASSERT_FALSE(asked_recent_.isEmpty());
  EXPECT_EQ(asked_recent_.front(), window_->ArchiveShown());
}

// Open Archive after a capture: the archive takes its place; opening the capture again gives it
// back, and the archive is offered first the next time.
TEST_P(ArchiveWindowTest, OpenArchiveReplacesTheCaptureOnScreen) {
  Import({WriteCapture(QStringLiteral("pass.kss"), Beacons({2, 4}))});
  const QString other = WriteCapture(QStringLiteral("other.kss"), NumberedCapture(3));
  Open(other);
  EXPECT_TRUE(window_->ArchiveShown().isEmpty());
  EXPECT_EQ(window_->BeaconCount(), 3);

  Trigger("MenuFileOpenArchive");

  ASSERT_EQ(asked_purposes_.back(), ui::ArchiveDialog::Purpose::kOpen);
  EXPECT_EQ(asked_recent_.value(0), place_->Location().Display());
  EXPECT_EQ(window_->ArchiveShown(), place_->Location().Display());
  ASSERT_EQ(window_->BeaconCount(), 2);
  const auto expected = Decode(WriteCapture(QStringLiteral("expected.kss"), Beacons({2, 4})));
  EXPECT_EQ(ShownTexts(), TextsOf(*expected, 1));
  EXPECT_EQ(BeaconReadout()->text(), QStringLiteral("#1 / 2"));
}

// The callsign saved with the sharing settings is the station an import offers, and the station
// used at the last import when none is saved; File > Receptions... lists who heard the beacon on screen, when where known, where
// the station stood when it reported that, and from which capture, and is there only while an archive's beacon is on screen.
TEST_P(ArchiveWindowTest, ReceptionsListTheSavedCallsignsAndTheCapturesThatHeardTheBeacon) {
  window_->UseSharingFiles(Path(QStringLiteral("sharing.json")), Path(QStringLiteral("share-queue.db")));
  QString error;
  QStringList offered;
  std::optional<QString> typed;  // what the operator puts in the station field instead of the offer
  window_->SetArchiveChooser([&](QWidget*, ui::ArchiveDialog::Purpose, const QStringList&, const QString& station) {
    offered << station;
    return ui::ArchiveChoice{archive_choice_, typed.value_or(station)};
  });
  const auto capture = [](std::initializer_list<std::pair<int, std::optional<std::int64_t>>> heard) {
    test::Bytes bytes;
    for (const auto& [n, ms] : heard) {
      if (ms) AppendKissTimestamp(ReceptionTime(std::chrono::milliseconds(*ms)), bytes);
      const test::Bytes kiss = NumberedBeacon(n).Kiss();
      bytes.insert(bytes.end(), kiss.begin(), kiss.end());
    }
    return bytes;
  };
  ShareSettings saved;
  saved.callsign = QStringLiteral("DL1AA");
  ASSERT_TRUE(window_->Share().Save(saved, error)) << error.toStdString();
  const QString first =
      WriteCapture(QStringLiteral("first.kss"), capture({{1, std::nullopt}, {2, 1'362'925'325'123}, {3, std::nullopt}}));
  Import({first});
  ASSERT_TRUE(window_->Share().Save(ShareSettings{}, error)) << error.toStdString();
  const QString second = WriteCapture(QStringLiteral("second.kss"), capture({{2, std::nullopt}, {4, 1'362'925'400'000}}));
  typed = QString();
  Import({second});
  EXPECT_EQ(offered, (QStringList{QStringLiteral("DL1AA"), QStringLiteral("DL1AA")}));
  ASSERT_EQ(window_->BeaconCount(), 4);
  EXPECT_TRUE(Action("MenuFileReceptions")->isEnabled());
  {
    // Two stations reported beacon 2 to a collection server keeping this archive.
    SubmissionStore::Opened server = SubmissionStore::Open(place_->Location());
    ASSERT_TRUE(server.store) << server.error.toStdString();
    const auto report = [](const char* station, double latitude, double longitude, std::int64_t ms) {
      return StationReport{NumberedBeacon(2).Positions(), QString::fromLatin1(station), latitude, longitude,
                           ReceptionTime(std::chrono::milliseconds(ms))};
    };
    const std::vector<StationReport> reports = {report("VK2CC", -33.86882, 151.20929, 1'362'925'325'000),
                                                report("W1DD", 41.71463, -72.72754, 1'362'925'385'500)};
    ASSERT_TRUE(server.store->Store(reports).error.isEmpty());
  }

  struct Case {
    int beacon;
    std::vector<QStringList> rows;  // time, station, location, source
    const char* count;
  };
  const Case cases[] = {
      {2,
       {{QStringLiteral("2013-03-10 14:22:05.000"), QStringLiteral("VK2CC"), QStringLiteral("33.86882S 151.20929E"),
         QStringLiteral("SiDS from VK2CC")},
        {QStringLiteral("2013-03-10 14:22:05.123"), QStringLiteral("DL1AA"), QString(), first},
        {QStringLiteral("2013-03-10 14:23:05.500"), QStringLiteral("W1DD"), QStringLiteral("41.71463N 72.72754W"),
         QStringLiteral("SiDS from W1DD")},
        {QStringLiteral("unknown"), QStringLiteral("(no callsign)"), QString(), second}},
       "4 receptions"},
      {3, {{QStringLiteral("unknown"), QStringLiteral("DL1AA"), QString(), first}}, "1 reception"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.beacon);
    ScrollBar()->setValue(c.beacon);
    std::vector<QStringList> rows;
    QString heading;
    AnswerNextModal([&](QWidget* modal) {
      EXPECT_EQ(modal->objectName(), QStringLiteral("ReceptionsWindow"));
      auto* list = modal->findChild<QTableView*>(QStringLiteral("ReceptionsList"));
      auto* label = modal->findChild<QLabel*>(QStringLiteral("ReceptionsHeading"));
      if (!list || !label) return;
      heading = label->text();
      const QAbstractItemModel& model = *list->model();
      for (int r = 0; r < model.rowCount(); ++r) {
        QStringList row;
        for (int k = 0; k < model.columnCount(); ++k) row << model.data(model.index(r, k)).toString();
        rows.push_back(row);
      }
    });
    Trigger("MenuFileReceptions");
    EXPECT_EQ(rows, c.rows);
    EXPECT_TRUE(heading.startsWith(QStringLiteral("Beacon %1 (").arg(c.beacon))) << heading.toStdString();
    EXPECT_TRUE(heading.endsWith(QStringLiteral(": %1 in %2").arg(QLatin1String(c.count), window_->ArchiveShown())))
        << heading.toStdString();
  }

  // A capture on screen has no receptions to show.
  Open(WriteCapture(QStringLiteral("plain.kss"), NumberedCapture(2)));
  EXPECT_FALSE(Action("MenuFileReceptions")->isEnabled());
  Trigger("MenuFileOpenArchive");
  EXPECT_TRUE(Action("MenuFileReceptions")->isEnabled());
}

// Two stations' recordings, with timestamp frames, share beacons 2 and 3: the archive shows and
// charts each beacon's earliest reception, and a beacon nobody dated has none.
TEST_P(ArchiveWindowTest, TheEarliestReceptionOfEachBeaconIsShownAndCharted) {
  constexpr std::int64_t kStart = 1'362'925'325'000;
  const auto capture = [](std::initializer_list<std::pair<int, std::optional<std::int64_t>>> heard) {
    test::Bytes bytes;
    for (const auto& [n, ms] : heard) {
      if (ms) AppendKissTimestamp(ReceptionTime(std::chrono::milliseconds(kStart + *ms)), bytes);
      const test::Bytes kiss = NumberedBeacon(n).Kiss();
      bytes.insert(bytes.end(), kiss.begin(), kiss.end());
    }
    return bytes;
  };
  const QString first = WriteCapture(QStringLiteral("first.kss"), capture({{1, 0}, {2, 60'000}, {3, 125'500}}));
  const QString second =
      WriteCapture(QStringLiteral("second.kss"), capture({{2, 59'250}, {3, 130'000}, {4, std::nullopt}, {5, 300'000}}));
  Import({first, second});
  ASSERT_EQ(window_->BeaconCount(), 5);
  QLineEdit* received = Find<QLineEdit>(QStringLiteral("ReceptionTime"));
  const char* shown[] = {"2013-03-10 14:22:05.000", "2013-03-10 14:23:04.250", "2013-03-10 14:24:10.500", "\u2014",
                         "2013-03-10 14:27:05.000"};
  for (int n = 1; n <= 5; ++n) {
    SCOPED_TRACE(n);
    ScrollBar()->setValue(n);
    EXPECT_EQ(received->text(), n == 4 ? QStringLiteral("\u2014") : QLatin1String(shown[n - 1]));
  }

  auto* chart = Find<ui::ChannelChart>(QStringLiteral("MSChart1"));
  chart->SetXAxis(ui::ChartXAxis::kReceptionTime);
  QList<double> seconds;
  for (const QPointF& point : chart->Points()) seconds << point.x();
  const double start = kStart / 1000;
  EXPECT_EQ(seconds, (QList<double>{start, start + 59, start + 125, start + 300}));
  EXPECT_TRUE(chart->StatisticsLine().endsWith(QStringLiteral("(1 without a reception time left out)")))
      << chart->StatisticsLine().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Backends, ArchiveWindowTest, archivetest::kBothBackends, archivetest::BackendName);

// The SQLite side of the window: the report of an archive's beacon is written beside it, and a
// file that is not an archive is refused, left as it is, with the view unchanged.
class SqliteArchiveWindowTest : public MainWindowTest {};

TEST_F(SqliteArchiveWindowTest, WriteTlmFileWritesBesideTheArchive) {
  const QString capture = WriteCapture(QStringLiteral("pass.kss"), NumberedCapture(2));
  const QString archive = Path(QStringLiteral("passes.db"));
  AnswerNextModal([](QWidget*) {});
  window_->ImportCaptures({capture}, {archive, {}});
  ASSERT_EQ(window_->BeaconCount(), 2);
  EXPECT_EQ(window_->CaptureFileName(), archive);

  Trigger("WriteTLMFile");

  EXPECT_TRUE(QFile::exists(Path(QStringLiteral("passes.tlm"))));
  EXPECT_EQ(StatusLine()->text(), Path(QStringLiteral("passes.tlm")) + QStringLiteral(" written"));
}

// An archive dropped on the window opens as File > Open Archive... would; it is never loaded as a
// capture, so no CSV of it appears.
TEST_F(SqliteArchiveWindowTest, AnArchiveDroppedOnTheWindowOpensAsAnArchive) {
  const QString archive = Path(QStringLiteral("passes.db"));
  AnswerNextModal([](QWidget*) {});
  window_->ImportCaptures({WriteCapture(QStringLiteral("pass.kss"), NumberedCapture(4))}, {archive, {}});
  Open(WriteCapture(QStringLiteral("other.kss"), NumberedCapture(2)));
  ASSERT_TRUE(window_->ArchiveShown().isEmpty());

  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(archive)});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window_.get(), &enter);
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window_.get(), &drop);
  QApplication::processEvents();

  EXPECT_EQ(window_->ArchiveShown(), archive);
  EXPECT_EQ(window_->BeaconCount(), 4);
  EXPECT_FALSE(QFile::exists(Path(QStringLiteral("passes.csv"))));
}

// A device and a FIFO among the captures chosen are refused as File > Open refuses them, at once
// and without a row in the archive; the capture beside them is imported.
TEST_F(SqliteArchiveWindowTest, ImportRefusesWhatIsNotARegularFile) {
  const QString fifo = Path(QStringLiteral("tnc.fifo"));
  ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
  const QString capture = WriteCapture(QStringLiteral("pass.kss"), NumberedCapture(3));
  const QString archive = Path(QStringLiteral("passes.db"));
  SeenBox summary;
  RecordNextBox(summary);
  window_->ImportCaptures({QStringLiteral("/dev/zero"), fifo, capture}, {archive, {}});

  EXPECT_EQ(summary.object_name, QStringLiteral("ImportSummary"));
  EXPECT_EQ(summary.icon, QMessageBox::Warning);
  EXPECT_EQ(summary.text, QStringLiteral("3 captures imported into %1: 3 new beacons, 0 repeats.\n\n"
                                         "zero: not imported: Error # 75: Path/File access error (not a regular file)\n"
                                         "tnc.fifo: not imported: Error # 75: Path/File access error (not a regular file)\n"
                                         "pass.kss: 3 beacons: 3 new, 0 repeats")
                              .arg(archive));
  EXPECT_EQ(window_->BeaconCount(), 3);
  Archive::Opened opened = Archive::Open(*ParseArchiveLocation(archive).location, Archive::Access::kRead);
  ASSERT_TRUE(opened.archive) << opened.error.toStdString();
  QSqlQuery rows(opened.archive->Database());
  ASSERT_TRUE(rows.exec(QStringLiteral("SELECT path FROM captures")));
  ASSERT_TRUE(rows.next());
  EXPECT_EQ(rows.value(0).toString(), capture);
  EXPECT_FALSE(rows.next());
}

TEST_F(SqliteArchiveWindowTest, WhatIsNotAnArchiveIsRefusedAndTheViewStays) {
  const QString capture = WriteCapture(QStringLiteral("pass.kss"), NumberedCapture(3));
  Open(capture);
  ScrollBar()->setValue(2);
  const RecordTexts shown = ShownTexts();
  const std::string bytes = test::ReadAll(capture);

  struct Case {
    QString location;
    QString says;
  };
  const Case cases[] = {
      {capture, QStringLiteral("not a QIB-2 archive")},
      {Path(QStringLiteral("missing.db")), QStringLiteral("no such archive")},
      {QStringLiteral("postgresql://club:secret@127.0.0.1/passes"), QStringLiteral("a password does not belong")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location.toStdString());
    SeenBox seen;
    RecordNextBox(seen);
    window_->OpenArchive(c.location);
    EXPECT_EQ(seen.object_name, QStringLiteral("ArchiveError"));
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_TRUE(seen.text.contains(c.says)) << seen.text.toStdString();
    EXPECT_FALSE(seen.text.contains(QStringLiteral("secret")));
    EXPECT_EQ(window_->CaptureFileName(), capture);
    EXPECT_EQ(window_->BeaconCount(), 3);
    EXPECT_EQ(ShownTexts(), shown);
    EXPECT_EQ(BeaconReadout()->text(), QStringLiteral("#2 / 3"));
  }
  EXPECT_EQ(test::ReadAll(capture), bytes);
  EXPECT_FALSE(QFile::exists(Path(QStringLiteral("missing.db"))));
}

// A beacon whose stored bytes changed is not shown: the others are, and the window names it.
TEST_F(SqliteArchiveWindowTest, DamagedBeaconsAreNamedAndTheOthersShown) {
  const QString archive = Path(QStringLiteral("passes.db"));
  AnswerNextModal([](QWidget*) {});
  window_->ImportCaptures({WriteCapture(QStringLiteral("pass.kss"), Beacons({1, 2, 3}))}, {archive, {}});
  ASSERT_EQ(window_->BeaconCount(), 3);
  Open(WriteCapture(QStringLiteral("other.kss"), NumberedCapture(2)));
  {
    // Beacon 2's bytes, one bit flipped where they lie in the file.
    const auto expected = Decode(WriteCapture(QStringLiteral("expected.kss"), Beacons({1, 2, 3})));
    const BeaconFrame& frame = *expected->Frame(2);
    const QByteArray needle(reinterpret_cast<const char*>(frame.data()), static_cast<qsizetype>(frame.size()));
    QFile file(archive);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const qsizetype at = bytes.indexOf(needle);
    ASSERT_GE(at, 0);
    bytes[at + 120] = static_cast<char>(bytes[at + 120] ^ 0x10);
    ASSERT_TRUE(file.seek(0) && file.write(bytes) == bytes.size());
  }

  SeenBox seen;
  RecordNextBox(seen);
  window_->OpenArchive(archive);

  EXPECT_EQ(seen.object_name, QStringLiteral("ArchiveDamage"));
  EXPECT_EQ(seen.icon, QMessageBox::Warning);
  EXPECT_TRUE(seen.text.contains(QStringLiteral("1 damaged beacon: id 2 at "))) << seen.text.toStdString();
  EXPECT_EQ(window_->ArchiveShown(), archive);
  ASSERT_EQ(window_->BeaconCount(), 2);
  const auto whole = Decode(WriteCapture(QStringLiteral("whole.kss"), Beacons({1, 3})));
  EXPECT_EQ(ShownTexts(), TextsOf(*whole, 1));
  ScrollBar()->setValue(2);
  EXPECT_EQ(ShownTexts(), TextsOf(*whole, 2));
  EXPECT_TRUE(StatusLine()->text().contains(QStringLiteral("1 damaged beacon"))) << StatusLine()->text().toStdString();
}

// An address with a password that found its way into the settings is never offered again.
TEST_F(SqliteArchiveWindowTest, TheRecentListOffersNoAddressWithAPassword) {
  QSettings settings(Path(QStringLiteral("settings.ini")), QSettings::IniFormat);
  settings.setValue(QStringLiteral("recentArchives"),
                    QStringList{QStringLiteral("POSTGRESQL://club:s3cret@127.0.0.1/passes"), QStringLiteral("/data/passes.db"),
                                QStringLiteral("postgres:club:s3cret@127.0.0.1/passes")});
  settings.sync();
  QStringList offered{QStringLiteral("nothing asked")};
  window_->SetArchiveChooser([&offered](QWidget*, ui::ArchiveDialog::Purpose, const QStringList& recent, const QString&) {
    offered = recent;
    return ui::ArchiveChoice{};
  });
  Trigger("MenuFileOpenArchive");
  EXPECT_EQ(offered, QStringList{QStringLiteral("/data/passes.db")});
}

// The dialog takes a path or an address without a password; with a password it says why not, and
// its button stays off. An import also asks for the station.
TEST(ArchiveDialogTest, OffersOnlyAnAddressItCanUse) {
  struct Case {
    QString text;
    bool usable;
  };
  const Case cases[] = {
      {QStringLiteral("/data/passes.db"), true},
      {QStringLiteral("postgresql://club@127.0.0.1:5432/passes"), true},
      {QStringLiteral("postgresql://club:secret@127.0.0.1/passes"), false},
      {QStringLiteral("postgresql://127.0.0.1"), false},
      {QStringLiteral(" POSTGRESQL://club:secret@127.0.0.1/passes"), false},
      {QStringLiteral("postgres:club:secret@127.0.0.1/passes"), false},
      {QStringLiteral("postgresql:/club:secret@127.0.0.1/passes"), false},
      {QString(), false},
  };
  ui::ArchiveDialog dialog(nullptr, ui::ArchiveDialog::Purpose::kImport, {QStringLiteral("/old/one.db")},
                           QStringLiteral("DL1AA"));
  auto* location = dialog.findChild<QComboBox*>(QStringLiteral("ArchiveLocation"));
  auto* problem = dialog.findChild<QLabel*>(QStringLiteral("ArchiveProblem"));
  ASSERT_TRUE(location && problem);
  EXPECT_EQ(location->currentText(), QStringLiteral("/old/one.db"));
  EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("ArchiveStation"))->text(), QStringLiteral("DL1AA"));
  QPushButton* ok = nullptr;
  for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
    if (button->text() == QStringLiteral("Import")) ok = button;
  }
  ASSERT_TRUE(ok);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    location->setEditText(c.text);
    EXPECT_EQ(ok->isEnabled(), c.usable);
    EXPECT_FALSE(problem->text().contains(QStringLiteral("secret")));
    EXPECT_EQ(problem->text().isEmpty(), c.usable || c.text.isEmpty());
  }
  EXPECT_EQ(dialog.Choice().station, QStringLiteral("DL1AA"));
}

// The summary's words for what did not go well: a capture that could not be opened, one cut short,
// one whose CSV was not written, captures never tried after a stop.
TEST(ImportSummaryTest, SaysWhatDidNotGoWell) {
  ImportResult unreadable;
  unreadable.load.status = LoadStatus::kOpenError;
  unreadable.load.error = {53, QStringLiteral("File not found")};
  ImportResult stopped;
  stopped.load.status = LoadStatus::kStopped;
  stopped.new_beacons = 7;
  ImportResult no_csv;
  no_csv.load.tally.beacons = 2;
  no_csv.new_beacons = 2;
  no_csv.load.csv = {.written = false, .path = QStringLiteral("/d/c.csv"), .error = QStringLiteral("disk full")};

  const ui::ImportSummary summary = ui::SummarizeImport(
      QStringLiteral("passes.db"),
      {{QStringLiteral("/d/a.kss"), unreadable}, {QStringLiteral("/d/c.kss"), no_csv}, {QStringLiteral("/d/b.kss"), stopped}}, 4);

  EXPECT_FALSE(summary.clean);
  EXPECT_EQ(summary.text, QStringLiteral("Import stopped at capture 3 of 4 into passes.db: 9 new beacons, 0 repeats."));
  EXPECT_EQ(summary.details, QStringLiteral("a.kss: not imported: Error # 53: File not found\n"
                                            "c.kss: 2 beacons: 2 new, 0 repeats; /d/c.csv not written: disk full\n"
                                            "b.kss: stopped after 7 new beacons; import it again to complete it"));
}

}  // namespace
}  // namespace qib2::uitest
