#include "support/form1_fixture.h"

namespace qib2::uitest {
namespace {

class NavigationTest : public Form1Test {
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
      {QAbstractSlider::SliderSingleStepAdd, 2}, {QAbstractSlider::SliderPageStepAdd, 3},
      {QAbstractSlider::SliderToMaximum, 4},     {QAbstractSlider::SliderSingleStepAdd, 4},
      {QAbstractSlider::SliderPageStepSub, 3},   {QAbstractSlider::SliderToMinimum, 1},
  };
  for (const Move& move : moves) {
    HScroll1()->triggerAction(move.action);
    SCOPED_TRACE(move.position);
    EXPECT_EQ(Text2()->text(), QStringLiteral("#%1 / 4").arg(move.position));
    EXPECT_EQ(ShownTexts(), TextsOf(*expected_, move.position));
  }
}

TEST_F(NavigationTest, DraggingTheThumbShowsNothingUntilItIsLetGo) {
  HScroll1()->setSliderDown(true);
  HScroll1()->setSliderPosition(3);
  EXPECT_EQ(Text2()->text(), QStringLiteral("#1 / 4"));
  EXPECT_EQ(ShownTexts(), TextsOf(*expected_, 1));

  HScroll1()->setSliderDown(false);
  EXPECT_EQ(Text2()->text(), QStringLiteral("#3 / 4"));
  EXPECT_EQ(ShownTexts(), TextsOf(*expected_, 3));
}

TEST_F(NavigationTest, ANewLoadKeepsThePositionInTheReadOutAndShowsRecordOne) {
  HScroll1()->setValue(3);
  const QString longer = WriteCapture(QStringLiteral("longer.kss"), NumberedCapture(6));
  Open(longer);
  EXPECT_EQ(Text2()->text(), QStringLiteral("#3 / 6"));
  EXPECT_EQ(ShownTexts(), TextsOf(*Decode(longer), 1));

  // A maximum below the position pulls the position down, and the read-out follows it.
  const QString shorter = WriteCapture(QStringLiteral("shorter.kss"), NumberedCapture(2));
  Open(shorter);
  EXPECT_EQ(HScroll1()->value(), 2);
  EXPECT_EQ(Text2()->text(), QStringLiteral("#2 / 2"));
  EXPECT_EQ(ShownTexts(), TextsOf(*Decode(shorter), 1));
}

TEST_F(NavigationTest, ShowRecordBeyondTheLoadedCountEmptiesTheBoxes) {
  window_->ShowRecord(5);
  EXPECT_EQ(ShownTexts(), RecordTexts{});
  window_->ShowRecord(4);
  EXPECT_EQ(ShownTexts(), TextsOf(*expected_, 4));
}

}  // namespace
}  // namespace qib2::uitest
