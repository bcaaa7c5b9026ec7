#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <limits>

#include "load/capture_loader.h"
#include "support/main_window_fixture.h"
#include "ui/chart/channel_chart.h"
#include "ui/window_style.h"

namespace qib2::uitest {
namespace {

class LoadTest : public MainWindowTest {
 protected:
  // The chart's points as (record, value) of channel k in `store`, records 1..count with a value.
  static QList<QPointF> ChannelPoints(const BeaconStore& store, int k) {
    QList<QPointF> points;
    BeaconRecord record;
    for (std::int64_t n = 1; store.Record(n, record); ++n) {
      const double v = record.Value(k);
      if (HasValue(v)) points.append(QPointF(static_cast<double>(n), v));
    }
    return points;
  }

  struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QAbstractButton*>::size_type buttons = 0;
    bool shown = false;
  };
  static void RecordNextBox(SeenBox& seen) {
    AnswerNextModal([&seen](QWidget* modal) {
      seen.shown = true;
      seen.title = modal->windowTitle();
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        seen.text = box->text();
        seen.icon = box->icon();
        seen.buttons = box->buttons().size();
      }
    });
  }
};

TEST_F(LoadTest, ALoadShowsRecordOneEverywhereAndChartsChannel38) {
  const QString path = WriteCapture(QStringLiteral("pass.kss"), NumberedCapture(3));
  const auto expected = Decode(path);
  ASSERT_EQ(expected->BeaconCount(), 3);

  Open(path);

  EXPECT_EQ(window_->CaptureFileName(), path);
  EXPECT_EQ(StatusLine()->text(), path);
  // Visible boxes, the date-time box and the boxes on the hidden tabs alike.
  EXPECT_EQ(ShownTexts(), TextsOf(*expected, 1));
  EXPECT_FALSE(ValueBox(146)->text().isEmpty());
  EXPECT_EQ(BeaconReadout()->text(), QStringLiteral("#1 / 3"));
  EXPECT_TRUE(ScrollBar()->isEnabled());
  EXPECT_EQ(ScrollBar()->minimum(), 1);
  EXPECT_EQ(ScrollBar()->maximum(), 3);
  EXPECT_TRUE(Selector(38)->isChecked());
  EXPECT_EQ(ChartFrame()->title(), CaptionLabel(38)->text());
  EXPECT_EQ(ValueBox(38)->palette().color(QPalette::Base), ui::kHighlightYellow);
  EXPECT_EQ(window_->Chart().Points(), ChannelPoints(*expected, 38));
  EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("pass.csv"))));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A capture that cannot be opened leaves the window exactly as it was before File > Open: the
// previous capture stays on screen and browsable.
TEST_F(LoadTest, AMissingFileShowsTheOpenErrorAndLeavesTheWindowAsItWas) {
  const QString good = WriteCapture(QStringLiteral("good.kss"), NumberedCapture(3));
  Open(good);
  ScrollBar()->setValue(2);
  const QString status = StatusLine()->text();
  const QString missing = Path(QStringLiteral("missing.kss"));

  SeenBox seen;
  RecordNextBox(seen);
  Open(missing);

  ASSERT_TRUE(seen.shown);
  EXPECT_EQ(seen.title, QStringLiteral("Open Error"));
  EXPECT_EQ(seen.icon, QMessageBox::Critical);
  EXPECT_EQ(seen.buttons, 1);
  EXPECT_EQ(seen.text, OpenErrorText(missing, OpenCapture(missing).error));
  EXPECT_TRUE(
      seen.text.startsWith(QStringLiteral("The following error with ") + missing + QStringLiteral(" occured: \r\nError # ")));

  const auto expected = Decode(good);
  EXPECT_EQ(ShownTexts(), TextsOf(*expected, 2));
  EXPECT_EQ(StatusLine()->text(), status);
  EXPECT_EQ(window_->CaptureFileName(), good);
  EXPECT_EQ(BeaconReadout()->text(), QStringLiteral("#2 / 3"));
  EXPECT_EQ(ScrollBar()->value(), 2);
  EXPECT_EQ(ScrollBar()->maximum(), 3);
  EXPECT_EQ(window_->BeaconCount(), 3);
  EXPECT_EQ(window_->Chart().Points().size(), 3);
  EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("missing.csv"))));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(Action("MenuFileOpen")->isEnabled());
  ScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(ShownTexts(), TextsOf(*expected, 3));
}

// The other Open Error: a capture without beacons whose CSV cannot be written. It too leaves the
// previous capture on screen.
TEST_F(LoadTest, AnExportThatFailsBeforeAnyBeaconLeavesTheWindowAsItWas) {
  const QString good = WriteCapture(QStringLiteral("good.kss"), NumberedCapture(3));
  Open(good);
  ScrollBar()->setValue(3);
  const QString empty = WriteCapture(QStringLiteral("empty.kss"), {});
  ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("empty.csv"))));  // a folder where the CSV goes

  SeenBox seen;
  RecordNextBox(seen);
  Open(empty);

  ASSERT_TRUE(seen.shown);
  EXPECT_TRUE(seen.text.contains(QStringLiteral("Error # 75"))) << seen.text.toStdString();
  EXPECT_EQ(ShownTexts(), TextsOf(*Decode(good), 3));
  EXPECT_EQ(window_->CaptureFileName(), good);
  EXPECT_EQ(BeaconReadout()->text(), QStringLiteral("#3 / 3"));
  EXPECT_EQ(window_->BeaconCount(), 3);
}

TEST_F(LoadTest, ACancelledDialogForgetsThePathAndChangesNothingElse) {
  const QString path = WriteCapture(QStringLiteral("pass.kss"), NumberedCapture(3));
  Open(path);
  const RecordTexts before = ShownTexts();

  Open(QString());

  EXPECT_TRUE(window_->CaptureFileName().isEmpty());
  EXPECT_TRUE(StatusLine()->text().isEmpty());
  EXPECT_EQ(ShownTexts(), before);
  EXPECT_EQ(BeaconReadout()->text(), QStringLiteral("#1 / 3"));
  EXPECT_EQ(window_->Chart().Points().size(), 3);
}

TEST_F(LoadTest, TheOpenDialogOffersTheThreeFiltersWithCaptureFilesFirst) {
  window_->SetFileChooser(ui::ChooseCaptureFile);
  QStringList filters;
  QString selected;
  AnswerNextModal([&](QWidget* modal) {
    if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
      filters = dialog->nameFilters();
      selected = dialog->selectedNameFilter();
    }
  });

  Trigger("MenuFileOpen");

  EXPECT_EQ(filters, (QStringList{QStringLiteral("Log Files (*.kss)"), QStringLiteral("Text Files (*.txt)"),
                                  QStringLiteral("All Files (*.*)")}));
  EXPECT_EQ(selected, QStringLiteral("Log Files (*.kss)"));
  EXPECT_TRUE(window_->CaptureFileName().isEmpty());
  EXPECT_TRUE(StatusLine()->text().isEmpty());
}

TEST_F(LoadTest, ALoadWithoutBeaconsShowsNoEarlierRecordAndAnEmptyChart) {
  Open(WriteCapture(QStringLiteral("pass.kss"), NumberedCapture(3)));
  BeaconBytes other = NumberedBeacon(9);
  other.FromOtherStation();
  const QString empty = WriteCapture(QStringLiteral("other.kss"), Capture({other, other}));

  Open(empty);

  EXPECT_EQ(ShownTexts(), RecordTexts{});
  EXPECT_TRUE(BeaconReadout()->text().endsWith(QStringLiteral(" / 0")));
  EXPECT_TRUE(window_->Chart().Points().isEmpty());
  EXPECT_TRUE(ScrollBar()->isEnabled());
  EXPECT_EQ(ScrollBar()->minimum(), 1);
  EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("other.csv"))));
}

TEST_F(LoadTest, ASecondLoadWithFewerBeaconsLeavesNoTraceOfTheEarlierRows) {
  Open(WriteCapture(QStringLiteral("long.kss"), NumberedCapture(5)));
  std::vector<BeaconBytes> beacons = {NumberedBeacon(7), NumberedBeacon(8)};
  const QString short_path = WriteCapture(QStringLiteral("short.kss"), Capture(beacons));
  const auto expected = Decode(short_path);

  Open(short_path);

  EXPECT_EQ(window_->Chart().Points(), ChannelPoints(*expected, 38));
  EXPECT_EQ(window_->Chart().PlottedCount(), 2);
  EXPECT_EQ(ScrollBar()->maximum(), 2);
  EXPECT_EQ(ShownTexts(), TextsOf(*expected, 1));
}

TEST_F(LoadTest, AChannelWithoutValueShowsAnEmptyBoxAndHasNoChartPoint) {
  std::vector<BeaconBytes> beacons = {NumberedBeacon(1), NumberedBeacon(2), NumberedBeacon(3)};
  beacons[1].F32(101, std::numeric_limits<float>::quiet_NaN());  // channel 34, UHF RSSI
  Open(WriteCapture(QStringLiteral("pass.kss"), Capture(beacons)));

  ScrollBar()->setValue(2);
  EXPECT_TRUE(ValueBox(34)->text().isEmpty());
  EXPECT_FALSE(ValueBox(33)->text().isEmpty());

  Selector(34)->click();
  const auto points = window_->Chart().Points();
  ASSERT_EQ(points.size(), 2);
  EXPECT_EQ(points[0].x(), 1);
  EXPECT_EQ(points[1].x(), 3);
}

TEST_F(LoadTest, ACsvThatCannotBeWrittenIsReportedInTheStatusLineAndTheWindowStillRefreshes) {
  const QString path = WriteCapture(QStringLiteral("pass.kss"), NumberedCapture(3));
  const QString csv = Path(QStringLiteral("pass.csv"));
  ASSERT_TRUE(QDir().mkpath(csv));  // a folder where the export would go

  Open(path);

  EXPECT_TRUE(StatusLine()->text().startsWith(csv + QStringLiteral(" not written: "))) << StatusLine()->text().toStdString();
  EXPECT_GT(StatusLine()->text().size(), (csv + QStringLiteral(" not written: ")).size());
  EXPECT_EQ(BeaconReadout()->text(), QStringLiteral("#1 / 3"));
  EXPECT_EQ(ShownTexts(), TextsOf(*Decode(path), 1));
  EXPECT_EQ(window_->Chart().Points().size(), 3);
}

TEST_F(LoadTest, ACapturePassedAtStartLoadsAsIfChosenInTheDialog) {
  const QString path = WriteCapture(QStringLiteral("start.kss"), NumberedCapture(2));
  const QString previous = QDir::currentPath();
  QDir::setCurrent(dir_.path());

  window_->OpenCapture(QStringLiteral("start.kss"));
  QDir::setCurrent(previous);

  EXPECT_EQ(QFileInfo(window_->CaptureFileName()), QFileInfo(path));
  EXPECT_EQ(StatusLine()->text(), window_->CaptureFileName());
  EXPECT_EQ(BeaconReadout()->text(), QStringLiteral("#1 / 2"));
}

}  // namespace
}  // namespace qib2::uitest
