// Limits in the window: the Limits menu and its remembered choice, the value boxes' marks on
// values below, on and above each threshold, the Limits window's lists and jumps, and the
// notices of a live reception from a KISS server on 127.0.0.1.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTest>
#include <set>

#include "beacon/limit_summary.h"
#include "beacon/limits_file.h"
#include "support/fixtures.h"
#include "support/kiss_server.h"
#include "support/live_support.h"
#include "support/main_window_fixture.h"
#include "ui/channel_grid.h"
#include "ui/desktop_notice.h"
#include "ui/live_controller.h"
#include "ui/window_limits.h"
#include "ui/window_style.h"

namespace qib2::uitest {
namespace {

using S = LimitState;

// Channel 113 decodes byte 211 as byte * 0.032 V and channel 114 byte 212 as byte * 0.016 V: a
// byte lands exactly on a threshold written in the file.
constexpr char kLimits[] =
    "113 3.2 3.84 4.8 5.44\n"
    "114 - - - 4\n";

struct MarkCase {
  int raw;  // byte 211, channel 113
  LimitState state;
  const char* tip;  // after the value and its unit
};

const MarkCase kMarks[] = {
    {99, S::kRedLow, "at or below 3.2"},      {100, S::kRedLow, "at or below 3.2"},
    {101, S::kYellowLow, "at or below 3.84"}, {121, S::kOk, ""},
    {150, S::kYellowHigh, "at or above 4.8"}, {169, S::kYellowHigh, "at or above 4.8"},
    {170, S::kRedHigh, "at or above 5.44"},   {255, S::kRedHigh, "at or above 5.44"},
};

BeaconBytes Beacon(int raw_113, int raw_114, std::int32_t fcpu_time) {
  BeaconBytes beacon = BeaconBytes::Nominal();
  beacon.I32(29, fcpu_time);
  beacon.Byte(211, static_cast<std::uint8_t>(raw_113));
  return beacon.Byte(212, static_cast<std::uint8_t>(raw_114));
}

class LimitsWindowTest : public MainWindowTest {
 protected:
  QString WriteLimits(const QString& name, const std::string& text) const {
    const QString path = Path(name);
    WriteBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
    return path;
  }
  void LoadLimits(const QString& path) {
    window_->SetLimitsChooser([path](QWidget*) { return path; });
    Trigger("MenuLimitsLoad");
  }
  // The beacons of kMarks, channel 114 at 4.0 V (red high) in the first only.
  QString MarksCapture() const {
    std::vector<BeaconBytes> beacons;
    for (std::size_t i = 0; i < std::size(kMarks); ++i) {
      beacons.push_back(Beacon(kMarks[i].raw, i == 0 ? 250 : 100, 1'400'000'000 + static_cast<int>(i) * 10));
    }
    return WriteCapture(QStringLiteral("marks.kss"), Capture(beacons));
  }
  QWidget* Mark(int k) const { return window_->findChild<QWidget*>(QStringLiteral("LimitMark_%1").arg(k)); }
  bool Marked(int k) const { return Mark(k) && Mark(k)->isVisible(); }
  QWidget* Panel() const {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() == QStringLiteral("LimitsWindow") && w->isVisible()) return w;
    }
    return nullptr;
  }
  QTableWidget* PanelTable(const char* name) const {
    return Panel() ? Panel()->findChild<QTableWidget*>(QLatin1String(name)) : nullptr;
  }
  static QString Cell(const QTableWidget* table, int row, int column) {
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
  }
  void Activate(QTableWidget* table, int row, int column) {
    table->setFocus();
    table->setCurrentCell(row, column);
    QTest::keyClick(table, Qt::Key_Return);
  }
};

TEST_F(LimitsWindowTest, ValueBoxesShowTheStateOfTheBeaconShownWithoutChangingItsText) {
  const QString capture = MarksCapture();
  LoadLimits(WriteLimits(QStringLiteral("rails.limits"), kLimits));
  Open(capture);
  ASSERT_EQ(window_->BeaconCount(), static_cast<std::int64_t>(std::size(kMarks)));
  const std::unique_ptr<BeaconStore> store = Decode(capture);
  // The charted channel's pale-yellow box keeps its mark.
  window_->SelectChannel(113);

  std::map<LimitState, QString> symbols;
  for (std::size_t i = 0; i < std::size(kMarks); ++i) {
    const MarkCase& c = kMarks[i];
    SCOPED_TRACE(c.raw);
    const auto n = static_cast<int>(i + 1);
    ScrollBar()->setValue(n);
    const QString text = QString::fromStdString(TextsOf(*store, n)[113]);
    EXPECT_EQ(ValueBox(113)->text(), text);
    EXPECT_EQ(UnitLabel(113)->text(), QStringLiteral("V"));
    EXPECT_EQ(ValueBox(113)->palette().color(QPalette::Base), ui::kHighlightYellow);
    ASSERT_EQ(Marked(113), IsOutOfLimits(c.state));
    if (!IsOutOfLimits(c.state)) {
      EXPECT_EQ(ValueBox(113)->toolTip(), QString());
      continue;
    }
    EXPECT_EQ(Mark(113)->property("limit").toString(), QLatin1String(LimitStateName(c.state)));
    EXPECT_EQ(ValueBox(113)->toolTip(),
              QStringLiteral("%1: %2 V %3").arg(QLatin1String(LimitStateName(c.state)), text, QLatin1String(c.tip)));
    symbols[c.state] = Mark(113)->property("symbol").toString();
    // Only the first beacon has channel 114 out, red high with only a red limit.
    EXPECT_EQ(Marked(114), n == 1);
  }
  // Without colour, the symbol alone tells the four states apart.
  ASSERT_EQ(symbols.size(), 4U);
  std::set<QString> distinct;
  for (const auto& [state, symbol] : symbols) {
    EXPECT_FALSE(symbol.isEmpty());
    distinct.insert(symbol);
  }
  EXPECT_EQ(distinct.size(), 4U);

  // The report copies the boxes: the marks leave its bytes as they were without limits.
  ScrollBar()->setValue(1);
  Trigger("WriteTLMFile");
  const QString report = Path(QStringLiteral("marks.tlm"));
  ASSERT_TRUE(test::Exists(report)) << StatusLine()->text().toStdString();
  const std::string marked = test::ReadAll(report);
  Trigger("MenuLimitsNone");
  EXPECT_FALSE(Marked(113));
  EXPECT_FALSE(Marked(114));
  EXPECT_EQ(ValueBox(113)->toolTip(), QString());
  Trigger("WriteTLMFile");
  EXPECT_EQ(test::ReadAll(report), marked);
}

TEST_F(LimitsWindowTest, TheChoiceIsRememberedAndABadFileLeavesTheLimitsInUse) {
  const QString rails = WriteLimits(QStringLiteral("rails.limits"), kLimits);
  LoadLimits(rails);
  ASSERT_EQ(window_->Limits().Table().size(), 2U);
  EXPECT_EQ(StatusLine()->text(), QStringLiteral("Limits of 2 channels in use, from ") + rails);

  QString message;
  AnswerNextModal([&](QWidget* modal) { message = qobject_cast<QMessageBox*>(modal)->text(); });
  const QString bad = WriteLimits(QStringLiteral("bad.limits"), "113 3.2 3.84 4.8 5.44\n114 5 4 - -\n");
  LoadLimits(bad);
  EXPECT_TRUE(message.contains(bad + QStringLiteral(", line 2: "))) << message.toStdString();
  EXPECT_EQ(window_->Limits().Path(), rails);
  EXPECT_EQ(window_->Limits().Table().size(), 2U);
  EXPECT_TRUE(Action("MenuLimitsLoad")->isChecked());

  // The shipped file, from the source tree when the program runs from a build folder.
  Trigger("MenuLimitsDefault");
  EXPECT_EQ(window_->Limits().Choice(), ui::LimitsChoice::kDefault);
  EXPECT_TRUE(window_->Limits().Path().endsWith(QStringLiteral("/samples/qib2.limits")));
  EXPECT_GT(window_->Limits().Table().size(), 10U);
  EXPECT_TRUE(Action("MenuLimitsDefault")->isChecked());

  const auto next_start = [this] {
    window_.reset();
    window_ =
        std::make_unique<ui::MainWindow>(std::make_unique<QSettings>(Path(QStringLiteral("settings.ini")), QSettings::IniFormat));
  };
  next_start();
  EXPECT_EQ(window_->Limits().Choice(), ui::LimitsChoice::kDefault);
  EXPECT_TRUE(Action("MenuLimitsDefault")->isChecked());

  LoadLimits(rails);
  next_start();
  EXPECT_EQ(window_->Limits().Path(), rails);
  EXPECT_EQ(window_->Limits().Table().size(), 2U);

  // A remembered file gone by the next start: no limits, and the status line says why.
  ASSERT_TRUE(QFile::remove(rails));
  next_start();
  EXPECT_EQ(window_->Limits().Choice(), ui::LimitsChoice::kNone);
  EXPECT_TRUE(window_->Limits().Table().empty());
  EXPECT_TRUE(StatusLine()->text().startsWith(QStringLiteral("No limits in use: ") + rails))
      << StatusLine()->text().toStdString();
  EXPECT_TRUE(Action("MenuLimitsNone")->isChecked());
}

TEST(DefaultLimitsTest, FoundBesideTheInstalledProgramAndNowhereElse) {
  const QTemporaryDir dir;
  const QDir root(dir.path());
  ASSERT_TRUE(root.mkpath(QStringLiteral("usr/bin")) && root.mkpath(QStringLiteral("usr/share/qib2-decoder")) &&
              root.mkpath(QStringLiteral("opt/bin")));
  const QString installed = root.filePath(QStringLiteral("usr/share/qib2-decoder/qib2.limits"));
  WriteBytes(installed, test::Bytes{'#', '\n'});
  EXPECT_EQ(ui::FindDefaultLimits(root.filePath(QStringLiteral("usr/bin"))), installed);
  // A samples folder counts only in a source tree (beside its CMakeLists.txt).
  ASSERT_TRUE(root.mkpath(QStringLiteral("samples")));
  WriteBytes(root.filePath(QStringLiteral("samples/qib2.limits")), test::Bytes{'#', '\n'});
  EXPECT_EQ(ui::FindDefaultLimits(root.filePath(QStringLiteral("opt/bin"))), QString());
}

TEST_F(LimitsWindowTest, TheLimitsWindowListsTheBeaconAndTheWholeCaptureAndJumps) {
  const QString capture = MarksCapture();
  const QString rails = WriteLimits(QStringLiteral("rails.limits"), kLimits);
  LoadLimits(rails);
  Open(capture);
  Trigger("MenuLimitsWindow");
  ASSERT_TRUE(Panel());
  QTableWidget* beacon = PanelTable("BeaconOutOfLimits");
  QTableWidget* whole = PanelTable("WholeOutOfLimits");
  ASSERT_TRUE(beacon && whole);

  // Beacon 1: 113 red low and 114 red high.
  ASSERT_EQ(beacon->rowCount(), 2);
  EXPECT_TRUE(Cell(beacon, 0, 0).startsWith(QStringLiteral("113 ")));
  EXPECT_TRUE(Cell(beacon, 0, 2).endsWith(QStringLiteral("red low")));
  EXPECT_EQ(Cell(beacon, 0, 3), QStringLiteral("3.2"));
  EXPECT_TRUE(Cell(beacon, 1, 0).startsWith(QStringLiteral("114 ")));
  ScrollBar()->setValue(4);  // 113 in limits, 114 too
  EXPECT_EQ(beacon->rowCount(), 0);

  // The whole capture as one summary over it says, with the window's date-times.
  const std::unique_ptr<BeaconStore> store = Decode(capture);
  LimitSummary summary(ParseLimits(kLimits).limits);
  for (std::int64_t n = 1; n <= store->BeaconCount(); ++n) summary.Add(n, *store->Frame(n));
  const std::vector<LimitViolation> expected = summary.Violations();
  ASSERT_EQ(whole->rowCount(), static_cast<int>(expected.size()));
  ASSERT_EQ(expected.size(), 2U);
  const LimitViolation& v = expected[0];
  EXPECT_TRUE(Cell(whole, 0, 0).startsWith(QStringLiteral("113 ")));
  const auto beacon_text = [&](std::int64_t n, std::int32_t fcpu_time) {
    return QStringLiteral("#%1  %2").arg(n).arg(QString::fromStdString(formats_.DateTimeText(fcpu_time)));
  };
  EXPECT_EQ(Cell(whole, 0, 1), beacon_text(v.first_beacon, v.first_fcpu_time));
  EXPECT_EQ(Cell(whole, 0, 2), beacon_text(v.last_beacon, v.last_fcpu_time));
  EXPECT_EQ(Cell(whole, 0, 3), QString::number(v.count));
  EXPECT_TRUE(Cell(whole, 0, 4).startsWith(QString::fromStdString(formats_.Fixed2(v.worst_value)) + QStringLiteral(" V")));
  EXPECT_EQ(v.first_beacon, 1);
  EXPECT_EQ(v.last_beacon, 8);

  // Enter goes to the first violation, on the Last column to the last; so do the row's actions.
  ScrollBar()->setValue(4);
  Activate(whole, 0, 0);
  EXPECT_EQ(ScrollBar()->value(), 1);
  Activate(whole, 0, 2);
  EXPECT_EQ(ScrollBar()->value(), 8);
  EXPECT_EQ(ValueBox(113)->text(), QString::fromStdString(TextsOf(*store, 8)[113]));
  whole->setCurrentCell(0, 0);
  whole->findChild<QAction*>(QStringLiteral("GoToFirstViolation"))->trigger();
  EXPECT_EQ(ScrollBar()->value(), 1);
  whole->findChild<QAction*>(QStringLiteral("GoToLastViolation"))->trigger();
  EXPECT_EQ(ScrollBar()->value(), 8);

  // Another capture, and then other limits: the list follows at once.
  Open(WriteCapture(QStringLiteral("calm.kss"), Capture({Beacon(130, 100, 1'400'000'000)})));
  EXPECT_EQ(whole->rowCount(), 0);
  Open(capture);
  EXPECT_EQ(whole->rowCount(), 2);
  LoadLimits(WriteLimits(QStringLiteral("one.limits"), "114 - - - 4\n"));
  ASSERT_EQ(whole->rowCount(), 1);
  EXPECT_TRUE(Cell(whole, 0, 0).startsWith(QStringLiteral("114 ")));
  Trigger("MenuLimitsNone");
  EXPECT_EQ(whole->rowCount(), 0);

  // Escape closes it like the other secondary windows.
  QWidget* panel = Panel();
  panel->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
  QTest::keyClick(panel, Qt::Key_Escape);
  EXPECT_FALSE(Panel());
}

TEST_F(LimitsWindowTest, ALiveViolationThatLastsItsPersistenceRaisesANoticeUntilAcknowledged) {
  LoadLimits(WriteLimits(QStringLiteral("rails.limits"), "113 3.2 3.84 4.8 5.44 2\n"));
  // raw byte 211 and FCPU time of each beacon, in the order received.
  const std::vector<std::pair<int, std::int32_t>> received = {{121, 1000}, {170, 1010},
                                                              {170, 1020},               // red high twice: a notice at beacon 3
                                                              {121, 1030}, {99, 1005},   // late: red low, but no part of a run
                                                              {99, 1040},  {121, 1050},  // one red low beacon: no notice
                                                              {101, 1060}, {101, 1070},  // yellow low twice: a notice at beacon 9
                                                              {121, 1080}};
  std::vector<BeaconBytes> beacons;
  for (const auto& [raw, time] : received) beacons.push_back(Beacon(raw, 100, 1'400'000'000 + time));
  const test::Bytes bytes = Capture(beacons);
  livetest::KissServer tnc({livetest::ServerPart{std::string(bytes.begin(), bytes.end()), false}}, 5);
  window_->Live().SetAsker([this, port = tnc.Port()](QWidget*) {
    return std::optional(ReceptionOptions{
        .tnc = TncAddress::Tcp(QStringLiteral("127.0.0.1"), port), .record_dir = dir_.path(), .reconnect = true});
  });
  Trigger("MenuFileConnect");
  // The window has caught up with all ten.
  ASSERT_TRUE(livetest::RunUntil([&] { return BeaconReadout()->text().endsWith(QStringLiteral(" / 10")); }));
  EXPECT_TRUE(StatusLine()->text().contains(QStringLiteral("2 limit notices to acknowledge")))
      << StatusLine()->text().toStdString();
  // The red one went to the desktop (here, offscreen, to no tray: nothing waits for one), the
  // yellow one did not.
  auto* desktop = window_->findChild<ui::DesktopNotice*>(QStringLiteral("DesktopNotice"));
  ASSERT_TRUE(desktop);
  EXPECT_TRUE(desktop->LastText().startsWith(QStringLiteral("QIB-2 5V Voltage(BB) red high: 5.44 V at or above 5.44, ")))
      << desktop->LastText().toStdString();
  EXPECT_TRUE(desktop->LastText().endsWith(QStringLiteral(" (beacon #3)"))) << desktop->LastText().toStdString();

  // The notices stay for a Limits window opened later.
  Trigger("MenuLimitsWindow");
  QTableWidget* notices = PanelTable("Notices");
  ASSERT_TRUE(notices);
  ASSERT_EQ(notices->rowCount(), 2);
  EXPECT_TRUE(Cell(notices, 0, 0).startsWith(QStringLiteral("113 ")));
  EXPECT_TRUE(Cell(notices, 0, 1).endsWith(QStringLiteral("red high")));
  EXPECT_EQ(Cell(notices, 0, 2), QStringLiteral("5.44"));
  EXPECT_EQ(Cell(notices, 0, 3), QStringLiteral("3"));
  EXPECT_EQ(Cell(notices, 0, 4), QString::fromStdString(formats_.DateTimeText(1'400'001'020)));
  EXPECT_TRUE(Cell(notices, 1, 1).endsWith(QStringLiteral("yellow low")));
  EXPECT_EQ(Cell(notices, 1, 3), QStringLiteral("9"));

  auto* acknowledge = Panel()->findChild<QPushButton*>(QStringLiteral("Acknowledge"));
  auto* acknowledge_all = Panel()->findChild<QPushButton*>(QStringLiteral("AcknowledgeAll"));
  notices->setCurrentCell(0, 0);
  acknowledge->click();
  ASSERT_EQ(notices->rowCount(), 1);
  EXPECT_TRUE(Cell(notices, 0, 1).endsWith(QStringLiteral("yellow low")));
  EXPECT_TRUE(StatusLine()->text().contains(QStringLiteral("1 limit notice to acknowledge")));
  acknowledge_all->click();
  EXPECT_EQ(notices->rowCount(), 0);
  EXPECT_FALSE(StatusLine()->text().contains(QStringLiteral("limit notice")));
  EXPECT_FALSE(acknowledge_all->isEnabled());

  Trigger("MenuFileDisconnect");
  ASSERT_TRUE(livetest::RunUntil([&] { return !window_->Live().IsActive(); }));
}

}  // namespace
}  // namespace qib2::uitest
