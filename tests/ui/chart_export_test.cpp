// The chart's exports from its context menu: a picture as PNG or SVG, the visible values as CSV.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSpinBox>
#include <optional>
#include <QtSvg/QSvgRenderer>

#include "beacon/channel_table.h"
#include "support/chart_fixture.h"
#include "ui/chart/chart_channel_texts.h"
#include "ui/chart/chart_picture_size.h"

namespace qib2::uitest {
namespace {

class ChartExportTest : public ChartFixture {
 protected:
  ChartExportTest() {
    // Channel 56 has no value in beacon 3.
    const QString path = WriteCapture(QStringLiteral("pass.kss"), GapCapture(6, {3}));
    expected_ = Decode(path);
    Open(path);
    Selector(kGapChannel)->click();
    QApplication::processEvents();
    Chart().SetSaveChooser([this](QWidget*, const QString&, const QStringList& filters, const QString& suggested) {
      offered_ = filters;
      suggested_ = suggested;
      return save_as_;
    });
    Chart().SetPictureSizeChooser([this](QWidget*, QSize suggested) {
      suggested_size_ = suggested;
      return picture_size_;
    });
  }

  QByteArray Read(const QString& path) const {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  // "n;date-time;" of beacon n.
  QString Lead(int n) const {
    return QStringLiteral("%1;%2;").arg(n).arg(QString::fromStdString(formats_.DateTimeText(RecordOf(*expected_, n).FcpuTime)));
  }
  QString Fixed(int n, int k) const {
    const double v = RecordOf(*expected_, n).Value(k);
    return std::isnan(v) ? QString() : QString::fromStdString(formats_.Fixed2(v));
  }
  QStringList FilesInFolder() const { return QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden); }

  std::unique_ptr<BeaconStore> expected_;
  // Counts the pixels of the charted line's blue in `image`.
  static int LinePixels(const QImage& image) {
    int line = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QColor pixel = image.pixelColor(x, y);
        if (pixel.blue() - pixel.red() > 80) ++line;
      }
    }
    return line;
  }

  QString save_as_;
  QStringList offered_;
  QString suggested_;
  std::optional<QSize> picture_size_ = QSize(1000, 500);
  QSize suggested_size_;
};

TEST_F(ChartExportTest, APictureIsWrittenAsPngAtTheSizeAskedOrAsSvgByItsName) {
  struct Case {
    const char* name;
    bool svg;
    QSize asked;  // for a PNG
  };
  const Case cases[] = {
      {"chart.png", false, {1000, 500}}, {"small.png", false, {200, 200}}, {"wide.png", false, {3000, 700}},
      {"chart.SVG", true, {}},           {"chart", false, {1538, 546}},
  };
  const QSize size = Viewport()->size();
  const QString title = Chart().chart()->title();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    save_as_ = Path(QLatin1String(c.name));
    picture_size_ = c.asked;
    suggested_size_ = {};
    Menu("ChartExportImage");
    EXPECT_EQ(offered_, (QStringList{"PNG Image (*.png)", "SVG Drawing (*.svg)"}));
    EXPECT_EQ(StatusLine()->text(), save_as_ + QStringLiteral(" written"));
    const QByteArray bytes = Read(save_as_);
    if (c.svg) {
      // A drawing scales by itself: no size is asked.
      EXPECT_FALSE(suggested_size_.isValid());
      QSvgRenderer svg(bytes);
      ASSERT_TRUE(svg.isValid());
      EXPECT_EQ(svg.viewBox(), QRect(QPoint(), size));
    } else {
      EXPECT_EQ(suggested_size_, size * 2);
      const QImage image = QImage::fromData(bytes, "PNG");
      ASSERT_FALSE(image.isNull());
      EXPECT_EQ(image.size(), c.asked);
      // The picture is the chart drawn anew, not the screen: the charted line is in it.
      EXPECT_GT(LinePixels(image), 100);
    }
    // The chart on screen is as it was.
    EXPECT_EQ(Chart().chart()->size(), QSizeF(size));
    EXPECT_EQ(Chart().chart()->title(), title);
  }
}

// The picture's title line names the channel, the capture and the range shown, in beacons or
// in date-times as the axis counts; the statistics line follows it.
TEST_F(ChartExportTest, ThePictureIsTitledWithChannelCaptureAndRange) {
  const QString channel = QString::fromStdString(LabelCaption(kGapChannel)).trimmed();
  const auto date_time = [&](int n) { return QString::fromStdString(formats_.DateTimeText(RecordOf(*expected_, n).FcpuTime)); };
  struct Case {
    const char* name;
    std::function<void()> step;
    QString range;
  };
  const Case cases[] = {
      {"every beacon", [] {}, QStringLiteral("beacons 1 to 6")},
      {"zoomed", [&] { Chart().ZoomTo(2, 6); }, QStringLiteral("beacons 2 to 6")},
      {"time axis", [&] { Menu("ChartAxisTime"); }, date_time(2) + QStringLiteral(" to ") + date_time(6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.step();
    const QString title = Chart().PictureTitle();
    EXPECT_TRUE(title.contains(channel)) << title.toStdString();
    EXPECT_TRUE(title.contains(QStringLiteral("pass.kss"))) << title.toStdString();
    EXPECT_TRUE(title.endsWith(c.range)) << title.toStdString();

    // The drawing holds the title's words, and the statistics line's.
    save_as_ = Path(QStringLiteral("titled.svg"));
    Menu("ChartExportImage");
    const QByteArray svg = Read(save_as_);
    for (const QString& word : {channel.section(QLatin1Char(' '), 0, 0), QStringLiteral("pass.kss"),
                                c.range.section(QLatin1Char(' '), -1), Chart().StatisticsLine().left(4)}) {
      EXPECT_TRUE(svg.contains(word.toHtmlEscaped().toUtf8())) << word.toStdString();
    }
  }
}

TEST_F(ChartExportTest, TheCsvHoldsTheVisibleBeaconsWithTheProgramsTexts) {
  const QString header =
      QStringLiteral("Beacon;FCPU_Time;") + QString::fromStdString(LabelCaption(kGapChannel)) + QLatin1Char(';');
  struct Case {
    const char* name;
    std::function<void()> step;
    QStringList lines;
  };
  const Case cases[] = {
      {"every beacon",
       [] {},
       {header, Lead(1) + Fixed(1, 56) + ';', Lead(2) + Fixed(2, 56) + ';', Lead(3) + ';', Lead(4) + Fixed(4, 56) + ';',
        Lead(5) + Fixed(5, 56) + ';', Lead(6) + Fixed(6, 56) + ';'}},
      {"zoomed, with an overlay",
       [&] {
         Chart().ZoomTo(2, 6);
         Chart().SetOverlay(12);
       },
       {header + QString::fromStdString(LabelCaption(12)) + ';', Lead(2) + Fixed(2, 56) + ';' + Fixed(2, 12) + ';',
        Lead(3) + ';' + Fixed(3, 12) + ';', Lead(4) + Fixed(4, 56) + ';' + Fixed(4, 12) + ';',
        Lead(5) + Fixed(5, 56) + ';' + Fixed(5, 12) + ';', Lead(6) + Fixed(6, 56) + ';' + Fixed(6, 12) + ';'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.step();
    save_as_ = Path(QStringLiteral("values.csv"));
    Menu("ChartExportCsv");
    EXPECT_EQ(offered_, QStringList{"CSV Files (*.csv)"});
    EXPECT_EQ(StatusLine()->text(), save_as_ + QStringLiteral(" written"));
    EXPECT_EQ(QString::fromUtf8(Read(save_as_)), c.lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
  }
}

TEST_F(ChartExportTest, ACancelledOrFailedExportLeavesNoFileBehind) {
  struct Case {
    const char* entry;
    const char* name;  // in the test's folder; empty cancels the dialog
    bool reported;
  };
  const Case cases[] = {
      {"ChartExportImage", "", false},
      {"ChartExportCsv", "", false},
      {"ChartExportImage", "missing/chart.png", true},
      {"ChartExportCsv", "missing/values.csv", true},
  };
  const QStringList before = FilesInFolder();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.entry) + " " + c.name);
    const QString status = StatusLine()->text();
    save_as_ = *c.name ? Path(QLatin1String(c.name)) : QString();
    Menu(c.entry);
    if (c.reported) {
      EXPECT_TRUE(StatusLine()->text().startsWith(save_as_ + QStringLiteral(" not written: ")))
          << StatusLine()->text().toStdString();
    } else {
      EXPECT_EQ(StatusLine()->text(), status);
    }
    EXPECT_EQ(FilesInFolder(), before);
  }
}

TEST(ChartExportNameTest, ASuggestedNameIsTheCapturesAndTheChannelsInTheCapturesOrLastFolder) {
  struct Case {
    const char* capture;
    const char* folder;
    const char* channel;
    const char* suffix;
    const char* suggested;
  };
  const Case cases[] = {
      {"/data/pass1.kss", "", "EPS Battery voltage", "png", "/data/pass1_EPS_Battery_voltage.png"},
      {"/data/pass1.kss", "/exports", "EPS Battery voltage", "csv", "/exports/pass1_EPS_Battery_voltage.csv"},
      // Separators, quotes and runs of blanks are no part of a name.
      {"/data/orbit 12.kss", "", " 5V Current(EPS) / mA: \"x\" ", "png", "/data/orbit_12_5V_Current_EPS_mA_x.png"},
      {"/data/pass1.kss", "", "../../etc/passwd", "svg", "/data/pass1_etc_passwd.svg"},
      {"/data/..kss", "", "Mag X", "png", "/data/Mag_X.png"},  // a capture named by its dots alone
      {"", "", "Mag X", "png", "Mag_X.png"},
      {"", "", "", "png", "chart.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.suggested);
    EXPECT_EQ(ui::SuggestedExportPath(QLatin1String(c.capture), QLatin1String(c.folder), QLatin1String(c.channel),
                                      QLatin1String(c.suffix)),
              QLatin1String(c.suggested));
  }
}

TEST_F(ChartExportTest, EverySaveDialogSuggestsANameInTheCapturesFolderThenInTheLastOneUsed) {
  const QString name =
      QStringLiteral("pass_") +
      ui::ChannelCaption(kGapChannel).replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"));
  save_as_.clear();  // cancelled: nothing is remembered
  Menu("ChartExportImage");
  EXPECT_EQ(suggested_, Path(name + QStringLiteral(".png")));
  Menu("ChartExportCsv");
  EXPECT_EQ(suggested_, Path(name + QStringLiteral(".csv")));

  ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("out")));
  save_as_ = Path(QStringLiteral("out/values.csv"));
  Menu("ChartExportCsv");
  Menu("ChartExportImage");
  EXPECT_EQ(suggested_, Path(QStringLiteral("out/") + name + QStringLiteral(".png")));
}

TEST(ChartPictureSizeTest, TheDialogOffersTheSuggestedSizeWithinItsLimits) {
  struct Case {
    QSize suggested;
    QSize offered;
  };
  const Case cases[] = {
      {{1538, 546}, {1538, 546}},
      {{100, 20}, {200, 200}},
      {{40000, 17000}, {16000, 16000}},
  };
  for (const Case& c : cases) {
    ui::ChartPictureSizeDialog dialog(c.suggested, nullptr);
    EXPECT_EQ(dialog.ChosenSize(), c.offered);
  }
  ui::ChartPictureSizeDialog dialog(QSize(1538, 546), nullptr);
  dialog.WidthBox()->setValue(2400);
  dialog.HeightBox()->setValue(900);
  EXPECT_EQ(dialog.ChosenSize(), QSize(2400, 900));
}

TEST_F(ChartExportTest, ACancelledSizeWritesNoPicture) {
  const QStringList before = FilesInFolder();
  const QString status = StatusLine()->text();
  save_as_ = Path(QStringLiteral("chart.png"));
  picture_size_ = std::nullopt;
  Menu("ChartExportImage");
  EXPECT_EQ(StatusLine()->text(), status);
  EXPECT_EQ(FilesInFolder(), before);
}

}  // namespace
}  // namespace qib2::uitest
