// What the window tells a screen reader, read through Qt's accessibility interfaces (the AT-SPI
// test in atspi/ reads the same over the bus): names without padding, radio buttons, figures.

#include <QAccessible>

#include "beacon/channel_table.h"
#include "support/main_window_fixture.h"
#include "ui/channel_placement.h"

namespace qib2::uitest {
namespace {

class AccessibilityTest : public MainWindowTest {
 protected:
  void SetUp() override { Open(WriteCapture(QStringLiteral("pass.kss"), NumberedCapture(40))); }
  static QAccessibleInterface* Of(QWidget* widget) { return QAccessible::queryAccessibleInterface(widget); }
  static bool Shown(QWidget* widget) { return !Of(widget)->state().invisible; }
};

TEST_F(AccessibilityTest, EveryRowReadsAsANamedRadioButtonAndANamedValue) {
  for (int k = 1; k <= kChannelCount; ++k) {
    SCOPED_TRACE(k);
    const QString caption = CaptionLabel(k)->text().trimmed();
    const QString unit = UnitLabel(k)->text();
    QAccessibleInterface* selector = Of(Selector(k));
    EXPECT_EQ(selector->role(), QAccessible::RadioButton);
    EXPECT_EQ(selector->text(QAccessible::Name), caption);
    EXPECT_EQ(Of(CaptionLabel(k))->text(QAccessible::Name), caption);
    const QString value_name = unit.isEmpty() || k < kFirstValueChannel ? caption : caption + QStringLiteral(" (%1)").arg(unit);
    EXPECT_EQ(Of(ValueBox(k))->text(QAccessible::Name), value_name);
    // The selector is read with its value, the one stop of its row.
    EXPECT_EQ(selector->text(QAccessible::Description), unit.isEmpty() ? ValueBox(k)->text() : ValueBox(k)->text() + u' ' + unit);
    EXPECT_EQ(Shown(Selector(k)), ui::HasVisibleRow(k));
    EXPECT_EQ(Shown(ValueBox(k)), ui::HasVisibleRow(k) || k == 1);
    EXPECT_EQ(selector->state().checked, k == ui::kStartChannel);
  }
  // The spares carry no channel and are not shown.
  for (const int i : {0, 149}) EXPECT_FALSE(Shown(Selector(i)));
  // A selector's press action charts its channel, as a click does.
  QAccessibleActionInterface* actions = Of(Selector(39))->actionInterface();
  ASSERT_NE(actions, nullptr);
  actions->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(ChartFrame()->title(), CaptionLabel(39)->text());
  EXPECT_TRUE(Of(Selector(39))->state().checked);
}

TEST_F(AccessibilityTest, TheStatusRowIsNamedAndTheScrollBarSaysWhichBeacon) {
  ScrollBar()->setValue(3);
  EXPECT_EQ(Of(ScrollBar())->text(QAccessible::Name), QStringLiteral("Beacon 3 of 40"));
  EXPECT_EQ(Of(BeaconReadout())->text(QAccessible::Name), QStringLiteral("Beacon shown"));
  EXPECT_EQ(Of(BeaconReadout())->text(QAccessible::Value), QStringLiteral("#3 / 40"));
  EXPECT_EQ(Of(StatusLine())->text(QAccessible::Name), QStringLiteral("Status"));
  EXPECT_EQ(Of(ChartFrame())->text(QAccessible::Name), CaptionLabel(ui::kStartChannel)->text().trimmed());
  EXPECT_FALSE(Shown(Find<QWidget>(QStringLiteral("SSTab1"))));
}

}  // namespace
}  // namespace qib2::uitest
