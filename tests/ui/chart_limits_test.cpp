// The charted channel's limits on the chart: a line at each threshold it has, nothing for a
// channel without limits or an overlay, following the Limits menu; the y axis taking in the
// thresholds near the values and leaving far ones out; the exported picture showing them.

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

#include "support/chart_fixture.h"
#include "ui/chart/chart_limit_lines.h"

namespace qib2::uitest {
namespace {

using Line = ui::ChartLimitLines::Line;

// Channel 113 decodes byte 211 as byte * 0.032 V: beacons 1..11 rise from 3.2 V to 4.8 V in steps
// of 0.16 V. The y axis shows 3.0 to 5.0 V for them without limits, so 2.9 and 5.1 lie outside it
// yet within a fifth of the values' span; 1 and 6 lie far beyond.
constexpr int kBeacons = 11;
constexpr char kLimits[] =
    "113 1 2.9 5.1 6\n"
    "114 - - - 4\n";
constexpr int kUnlimitedChannel = 38;

class ChartLimitsTest : public ChartFixture {
 protected:
  ChartLimitsTest() {
    std::vector<BeaconBytes> beacons;
    for (int n = 1; n <= kBeacons; ++n) {
      BeaconBytes beacon = BeaconBytes::Nominal();
      beacon.I32(29, 1'400'000'000 + n * 10);
      beacon.Byte(211, static_cast<std::uint8_t>(100 + 5 * (n - 1)));
      beacons.push_back(beacon.Byte(212, 100));
    }
    Open(WriteCapture(QStringLiteral("rising.kss"), Capture(beacons)));
    window_->SelectChannel(113);
    QApplication::processEvents();
  }

  void LoadLimits() {
    const QString path = Path(QStringLiteral("rails.limits"));
    WriteBytes(path, std::vector<std::uint8_t>(std::begin(kLimits), std::end(kLimits) - 1));
    window_->SetLimitsChooser([path](QWidget*) { return path; });
    Trigger("MenuLimitsLoad");
  }
  const ui::ChartLimitLines& Limits() const { return Chart().LimitLines(); }
  std::pair<double, double> YRange() const {
    const QValueAxis* axis = YAxis(Qt::AlignLeft);
    return {axis->min(), axis->max()};
  }
};

TEST_F(ChartLimitsTest, EachThresholdOfTheChartedChannelGetsALineAndNothingElseDoes) {
  LoadLimits();
  struct Case {
    const char* name;
    int channel;
    int overlay;
    QList<Line> lines;
  };
  const Case cases[] = {
      {"four thresholds", 113, 0, {{1, true}, {2.9, false}, {5.1, false}, {6, true}}},
      {"a red high threshold alone", 114, 0, {{4, true}}},
      {"a channel without limits", kUnlimitedChannel, 0, {}},
      {"the overlay's limits stay off", kUnlimitedChannel, 113, {}},
      {"an overlay leaves the charted channel's", 113, 114, {{1, true}, {2.9, false}, {5.1, false}, {6, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window_->SelectChannel(c.channel);
    Chart().SetOverlay(c.overlay);
    EXPECT_EQ(Limits().Lines(), c.lines);
  }
}

TEST_F(ChartLimitsTest, TheLinesFollowTheLimitsMenu) {
  EXPECT_TRUE(Limits().Lines().isEmpty());
  LoadLimits();
  EXPECT_EQ(Limits().Lines().size(), 4);
  Trigger("MenuLimitsNone");
  EXPECT_TRUE(Limits().Lines().isEmpty());
  EXPECT_EQ(YRange(), std::pair(3.0, 5.0));
  LoadLimits();
  EXPECT_EQ(Limits().Lines().size(), 4);
}

TEST_F(ChartLimitsTest, TheYAxisTakesInTheThresholdsNearTheValuesOnly) {
  const auto [bare_low, bare_high] = YRange();
  ASSERT_GT(bare_low, 2.9);
  ASSERT_LT(bare_high, 5.1);

  LoadLimits();
  const auto [low, high] = YRange();
  EXPECT_LE(low, 2.9);
  EXPECT_GE(high, 5.1);
  EXPECT_GT(low, 1);
  EXPECT_LT(high, 6);
  for (const double near : {2.9, 5.1}) EXPECT_TRUE(Limits().IsShown(near)) << near;
  for (const double far : {1.0, 6.0}) EXPECT_FALSE(Limits().IsShown(far)) << far;

  // Zoomed onto beacons 7..11 (4.16 V to 4.8 V), 5.1 lies beyond a fifth of their span.
  Chart().ZoomTo(7, 11);
  const auto [zoomed_low, zoomed_high] = YRange();
  EXPECT_GT(zoomed_low, 2.9);
  EXPECT_LT(zoomed_high, 5.1);
  EXPECT_FALSE(Limits().IsShown(5.1));
  EXPECT_EQ(Limits().Lines().size(), 4);
  Key(Qt::Key_Escape);
  EXPECT_EQ(YRange(), std::pair(low, high));
}

// Pixels of the amber limit lines: strong in red and green over blue, unlike their light tint,
// the blue channel line and the white plot.
int AmberPixels(const QImage& image) {
  int amber = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() - c.blue() > 90 && c.green() - c.blue() > 50 && c.red() > c.green()) ++amber;
    }
  }
  return amber;
}

TEST_F(ChartLimitsTest, TheExportedPictureShowsTheLimits) {
  const QString amber = ui::ChartLimitLines::kYellowColour.name();
  for (const bool limits : {false, true}) {
    SCOPED_TRACE(limits ? "with limits" : "without limits");
    if (limits) LoadLimits();
    const QString png = Path(QStringLiteral("chart%1.png").arg(limits));
    ASSERT_TRUE(Chart().ExportImage(png, QSize(900, 400)).written);
    const int pixels = AmberPixels(QImage(png));
    // Two lines across a plot some hundreds of pixels wide, dashed.
    if (limits) {
      EXPECT_GT(pixels, 300);
    } else {
      EXPECT_EQ(pixels, 0);
    }

    const QString svg = Path(QStringLiteral("chart%1.svg").arg(limits));
    ASSERT_TRUE(Chart().ExportImage(svg, QSize(900, 400)).written);
    QFile file(svg);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().contains(amber.toLatin1()), limits);
  }
}

}  // namespace
}  // namespace qib2::uitest
