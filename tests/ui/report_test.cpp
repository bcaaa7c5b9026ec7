#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "files/tlm_report.h"
#include "support/main_window_fixture.h"

namespace qib2::uitest {
namespace {

using ReportTest = MainWindowTest;

TEST_F(ReportTest, WithoutACaptureNameThereIsNoReport) {
  Trigger("WriteTLMFile");
  EXPECT_EQ(StatusLine()->text(), QStringLiteral("no input file"));

  // A cancelled dialog forgets the name, although the last beacon is still on screen.
  Open(WriteCapture(QStringLiteral("pass.kss"), NumberedCapture(2)));
  Open(QString());
  Trigger("WriteTLMFile");
  EXPECT_EQ(StatusLine()->text(), QStringLiteral("no input file"));
  EXPECT_TRUE(QDir(dir_.path()).entryList({QStringLiteral("*.tlm")}, QDir::Files).isEmpty());
}

TEST_F(ReportTest, TheReportCopiesTheBeaconTheScrollBarSelects) {
  const QString path = WriteCapture(QStringLiteral("pass.kss"), NumberedCapture(3));
  const auto expected = Decode(path);
  Open(path);
  ScrollBar()->setValue(2);

  Trigger("WriteTLMFile");

  const QString tlm = Path(QStringLiteral("pass.tlm"));
  EXPECT_EQ(StatusLine()->text(), tlm + QStringLiteral(" written"));
  QFile file(tlm);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll().toStdString(), ReportText(ShownRecord(RecordOf(*expected, 2), formats_)));
}

TEST_F(ReportTest, AReportThatCannotBeWrittenIsNamedInTheStatusLine) {
  Open(WriteCapture(QStringLiteral("pass.kss"), NumberedCapture(1)));
  const QString tlm = Path(QStringLiteral("pass.tlm"));
  ASSERT_TRUE(QDir().mkpath(tlm));

  Trigger("WriteTLMFile");

  EXPECT_TRUE(StatusLine()->text().startsWith(tlm + QStringLiteral(" not written: "))) << StatusLine()->text().toStdString();
  EXPECT_TRUE(QFileInfo(tlm).isDir());
  EXPECT_TRUE(window_->isVisible());
}

}  // namespace
}  // namespace qib2::uitest
