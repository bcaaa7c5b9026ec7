#include "support/main_window_fixture.h"

namespace qib2::uitest {
namespace {

class NavigationTest : public MainWindowTest {
 protected:
  void SetUp() override {
    path_ = WriteCapture(QStringLiteral("pass.kss"), NumberedCapture(4));
    expected_ = Decode(path_);
    Open(path_);
  }
  QString path_;
  std::unique_ptr<BeaconStore> expected_;
};

TEST_F(NavigationTest, EveryCompletedMoveShowsItsRecordAndPosition) {
  struct Move {
    QAbstractSlider::SliderAction action;
    int position;
  };
  const Move moves[] = {
      {QAbstractSlider::SliderSingleStepAdd, 2}, {QAbstractSlider::SliderPageStepAdd, 3}, {QAbstractSlider::SliderToMaximum, 4},
      {QAbstractSlider::SliderSingleStepAdd, 4}, {QAbstractSlider::SliderPageStepSub, 3}, {QAbstractSlider::SliderToMinimum, 1},
  };
  for (const Move& move : moves) {
    ScrollBar()->triggerAction(move.action);
    SCOPED_TRACE(move.position);
    EXPECT_EQ(BeaconReadout()->text(), QStringLiteral("#%1 / 4").arg(move.position));
    EXPECT_EQ(ShownTexts(), TextsOf(*expected_, move.position));
  }
}

// Showing a beacon takes well under 2 ms, so the boxes follow the thumb while it is dragged.
TEST_F(NavigationTest, DraggingTheThumbShowsEachBeaconOnTheWay) {
  ScrollBar()->setSliderDown(true);
  for (const int position : {3, 2, 4}) {
    ScrollBar()->setSliderPosition(position);
    EXPECT_EQ(BeaconReadout()->text(), QStringLiteral("#%1 / 4").arg(position));
    EXPECT_EQ(ShownTexts(), TextsOf(*expected_, position));
  }
  ScrollBar()->setSliderDown(false);
  EXPECT_EQ(BeaconReadout()->text(), QStringLiteral("#4 / 4"));
  EXPECT_EQ(ShownTexts(), TextsOf(*expected_, 4));
}

// After every load the scroll bar, the read-out and the boxes all stand on beacon 1, whatever
// position the last capture was left at; the next arrow click goes to beacon 2.
TEST_F(NavigationTest, ANewLoadStandsOnBeaconOneEverywhere) {
  struct Case {
    const char* name;
    int beacons;
  };
  for (const Case& c : {Case{"longer.kss", 6}, Case{"shorter.kss", 2}, Case{"same.kss", 4}}) {
    SCOPED_TRACE(c.name);
    ScrollBar()->setValue(ScrollBar()->maximum());
    const QString path = WriteCapture(QString::fromLatin1(c.name), NumberedCapture(c.beacons));
    Open(path);
    EXPECT_EQ(ScrollBar()->value(), 1);
    EXPECT_EQ(BeaconReadout()->text(), QStringLiteral("#1 / %1").arg(c.beacons));
    EXPECT_EQ(ShownTexts(), TextsOf(*Decode(path), 1));
    ScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(BeaconReadout()->text(), QStringLiteral("#2 / %1").arg(c.beacons));
    EXPECT_EQ(ShownTexts(), TextsOf(*Decode(path), 2));
  }
}

TEST_F(NavigationTest, ShowRecordBeyondTheLoadedCountEmptiesTheBoxes) {
  window_->ShowRecord(5);
  EXPECT_EQ(ShownTexts(), RecordTexts{});
  window_->ShowRecord(4);
  EXPECT_EQ(ShownTexts(), TextsOf(*expected_, 4));
}

}  // namespace
}  // namespace qib2::uitest
