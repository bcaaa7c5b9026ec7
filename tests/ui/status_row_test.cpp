// The status row: a long message keeps its start in view and its whole text on hover; the
// read-out names only beacons that exist.

#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>

#include "support/main_window_fixture.h"
#include "ui/status_line.h"

namespace qib2::uitest {
namespace {

using StatusRowTest = MainWindowTest;

TEST_F(StatusRowTest, ALongMessageKeepsItsStartAndShowsWholeOnHover) {
  auto* line = dynamic_cast<ui::StatusLine*>(StatusLine());
  ASSERT_NE(line, nullptr);
  const QString start = QStringLiteral("No QIB-2 beacon in this file");
  const QString long_text = start + QStringLiteral(" (found ") + QString(300, u'x') + QStringLiteral(" the end)");
  struct Case {
    QString text;
    QString tip;
    bool cut;
  };
  const Case cases[] = {
      {QStringLiteral("short"), QString(), false},
      {QStringLiteral("short"), QStringLiteral("Found 3 frames"), false},
      {long_text, QString(), true},
      {long_text, QStringLiteral("Found 3 frames"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.left(10).toStdString() + " / " + c.tip.toStdString());
    line->setText(c.text);
    line->setToolTip(c.tip);
    EXPECT_EQ(line->text(), c.text);  // what the window and its tests read stays whole
    if (c.cut) {
      EXPECT_TRUE(line->ShownText().startsWith(start)) << line->ShownText().toStdString();
      EXPECT_TRUE(line->ShownText().endsWith(QChar(0x2026)));
      EXPECT_LE(line->fontMetrics().horizontalAdvance(line->ShownText()), line->width());
      EXPECT_TRUE(line->HoverText().startsWith(c.text));
      EXPECT_TRUE(line->HoverText().endsWith(c.tip));
    } else {
      EXPECT_EQ(line->ShownText(), c.text);
      EXPECT_EQ(line->HoverText(), c.tip);
    }
  }
  // The hover itself shows it.
  line->setText(long_text);
  line->setToolTip(QString());
  QHelpEvent hover(QEvent::ToolTip, QPoint(5, 5), line->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(line, &hover);
  EXPECT_EQ(QToolTip::text(), long_text);
  QToolTip::hideText();
}

TEST_F(StatusRowTest, TheReadOutNamesNoBeaconThatIsNotThere) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* read_out;
    const char* at_last;
  };
  const Case cases[] = {
      {"empty.kss", {}, "0 / 0", "0 / 0"},
      {"noise.kss", {0xC0, 0x00, 0x41, 0x42, 0xC0}, "0 / 0", "0 / 0"},
      {"two.kss", NumberedCapture(2), "#1 / 2", "#2 / 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open(WriteCapture(QLatin1String(c.name), c.bytes));
    EXPECT_EQ(BeaconReadout()->text(), QLatin1String(c.read_out));
    // Stepping does not make one up either.
    ScrollBar()->setValue(ScrollBar()->maximum());
    EXPECT_EQ(BeaconReadout()->text(), QLatin1String(c.at_last));
  }
}

}  // namespace
}  // namespace qib2::uitest
