// The chart's exports from its context menu: a picture as PNG or SVG, the visible values as CSV.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QtSvg/QSvgRenderer>

#include "beacon/channel_table.h"
#include "support/chart_fixture.h"

namespace qib2::uitest {
namespace {

class ChartExportTest : public ChartFixture {
 protected:
  ChartExportTest() {
    // Channel 56 has no value in beacon 3.
    const QString path = WriteCapture(QStringLiteral("pass.kss"), GapCapture(6, {3}));
    expected_ = Decode(path);
    Open(path);
    Option1(kGapChannel)->click();
    QApplication::processEvents();
    Chart().SetSaveChooser([this](QWidget*, const QString&, const QStringList& filters) {
      offered_ = filters;
      return save_as_;
    });
  }

  QByteArray Read(const QString& path) const {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  // "n;date-time;" of beacon n.
  QString Lead(int n) const {
    return QStringLiteral("%1;%2;").arg(n).arg(
        QString::fromStdString(formats_.DateTimeText(RecordOf(*expected_, n).FcpuTime)));
  }
  QString Fixed(int n, int k) const {
    const double v = RecordOf(*expected_, n).Value(k);
    return std::isnan(v) ? QString() : QString::fromStdString(formats_.Fixed2(v));
  }
  QStringList FilesInFolder() const { return QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden); }

  std::unique_ptr<BeaconStore> expected_;
  QString save_as_;
  QStringList offered_;
};

TEST_F(ChartExportTest, APictureIsWrittenAsPngOrSvgByItsName) {
  struct Case {
    const char* name;
    bool svg;
  };
  const Case cases[] = {{"chart.png", false}, {"chart.SVG", true}, {"chart", false}};
  const QSize size = Viewport()->size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    save_as_ = Path(QLatin1String(c.name));
    Menu("ChartExportImage");
    EXPECT_EQ(offered_, (QStringList{"PNG Image (*.png)", "SVG Drawing (*.svg)"}));
    EXPECT_EQ(StatusLine()->text(), save_as_ + QStringLiteral(" written"));
    const QByteArray bytes = Read(save_as_);
    if (c.svg) {
      QSvgRenderer svg(bytes);
      ASSERT_TRUE(svg.isValid());
      EXPECT_EQ(svg.viewBox(), QRect(QPoint(), size));
      // The statistics line is text in the drawing.
      EXPECT_TRUE(bytes.contains(Chart().StatisticsLine().left(4).toUtf8()));
    } else {
      const QImage image = QImage::fromData(bytes, "PNG");
      ASSERT_FALSE(image.isNull());
      EXPECT_EQ(image.size(), size);
      // The picture shows what the view shows: the charted line is in it.
      int line = 0;
      for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
          const QColor pixel = image.pixelColor(x, y);
          if (pixel.blue() - pixel.red() > 80) ++line;
        }
      }
      EXPECT_GT(line, 100);
    }
  }
}

TEST_F(ChartExportTest, TheCsvHoldsTheVisibleBeaconsWithTheProgramsTexts) {
  const QString header = QStringLiteral("Beacon;FCPU_Time;") + QString::fromStdString(LabelCaption(kGapChannel)) +
                         QLatin1Char(';');
  struct Case {
    const char* name;
    std::function<void()> step;
    QStringList lines;
  };
  const Case cases[] = {
      {"every beacon", [] {},
       {header, Lead(1) + Fixed(1, 56) + ';', Lead(2) + Fixed(2, 56) + ';', Lead(3) + ';',
        Lead(4) + Fixed(4, 56) + ';', Lead(5) + Fixed(5, 56) + ';', Lead(6) + Fixed(6, 56) + ';'}},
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
      EXPECT_TRUE(StatusLine()->text().startsWith(save_as_ + QStringLiteral(" not written: "))) << StatusLine()->text().toStdString();
    } else {
      EXPECT_EQ(StatusLine()->text(), status);
    }
    EXPECT_EQ(FilesInFolder(), before);
  }
}

}  // namespace
}  // namespace qib2::uitest
