#include "files/tlm_report.h"

#include <gtest/gtest.h>

#include "support/fixtures.h"

namespace qib2 {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2) {
    lines.push_back(text.substr(start, at - start));
  }
  EXPECT_EQ(start, text.size()) << "every line ends with CR LF";
  return lines;
}

std::string Blanks(std::size_t n) { return std::string(n, ' '); }

TEST(PadRightTest, PadsButNeverCuts) {
  struct Case {
    const char* text;
    int width;
    const char* padded;
  };
  for (const Case& c : {Case{"", 3, "   "}, Case{"ab", 4, "ab  "}, Case{"abcd", 4, "abcd"}, Case{"abcdef", 4, "abcdef"},
                        Case{"ab", 0, "ab"}, Case{"ab", -2, "ab"}, Case{"mär", 5, "mär  "}}) {
    EXPECT_EQ(PadRight(c.text, c.width), c.padded);
  }
}

TEST(ReportTextTest, LayoutOfAnEmptyWindow) {
  const auto lines = Lines(ReportText(ChannelLabels()));
  ASSERT_EQ(lines.size(), 4u + 74u);
  EXPECT_EQ(lines[0], "QIB-2 Telemetry Decoder   by QZ0QZ");
  EXPECT_EQ(lines[1], std::string(51, '='));
  EXPECT_EQ(lines[2], "Satellite Time: ");
  EXPECT_EQ(lines[3], "");
  // Index 0 carries no channel: the left half of the first line is blank.
  EXPECT_EQ(lines[4].substr(0, 52), std::string(52, ' '));
  EXPECT_EQ(lines[4].substr(52), " |  FCPU RTC Time" + Blanks(19) + Blanks(10) + "s" + Blanks(7));
  for (std::size_t i = 4; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].size(), 106u) << i;
    EXPECT_EQ(lines[i][53], '|') << i;  // column 54
  }
  // Channel without a unit: 10 blanks on the left, 8 on the right.
  EXPECT_EQ(lines[4 + 2],
            "Error Status" + Blanks(20) + Blanks(10) + Blanks(10) + " |  SD Error Status" + Blanks(17) + Blanks(10) + Blanks(8));
  // The pairs end with (146, 147): channel 148 is not in the report.
  EXPECT_EQ(lines.back().substr(0, 32), "PR Test Oscillator" + Blanks(14));
  EXPECT_EQ(ReportText(ChannelLabels()).find("Command Queue"), std::string::npos);
}

TEST(ReportTextTest, LongValuesShiftTheirLine) {
  BeaconRecord r;
  r.FcpuTime = 1362925325;
  r.PtbTime = 2147483647;
  r.Value(6) = 3.14159;
  const auto lines = Lines(ReportText(ShownRecord(r, TextFormats(test::CLocale()))));
  EXPECT_EQ(lines[2], "Satellite Time: ");
  EXPECT_EQ(lines[4], Blanks(52) + " |  FCPU RTC Time" + Blanks(19) + "10 Mar 2013 14:22:05" + "s" + Blanks(7));
  EXPECT_EQ(lines[5].substr(0, 32 + 15 + 10), "PTB RTC Time" + Blanks(20) + "24855d 03:14:07" + "s" + Blanks(9));
  EXPECT_EQ(lines[5].find('|'), 58u);  // the 15-character value pushes the bar 5 columns right
  EXPECT_EQ(lines[7].substr(0, 52), "UHF 3.3V Current" + Blanks(16) + "3.14" + Blanks(6) + "mA" + Blanks(8));
}

TEST(WriteReportTest, WritesBesideTheCaptureAndReplacesIt) {
  test::TempDir dir;
  const QString capture = dir.Write("pass.2013.kss", std::string("x"));
  WriteOutcome first = WriteReport(capture, ChannelLabels());
  ASSERT_TRUE(first.written) << first.error.toStdString();
  EXPECT_EQ(first.path, dir.Path("pass.tlm"));
  WindowTexts second_window = ChannelLabels();
  second_window.values[6] = "1.00";
  ASSERT_TRUE(WriteReport(capture, second_window).written);
  EXPECT_EQ(test::ReadAll(first.path), ReportText(second_window));
}

TEST(WriteReportTest, NeverReplacesTheCaptureItselfAndReportsFailures) {
  test::TempDir dir;
  const QString capture = dir.Write("pass.tlm", std::string("capture bytes"));
  const WriteOutcome outcome = WriteReport(capture, ChannelLabels());
  EXPECT_FALSE(outcome.written);
  EXPECT_EQ(test::ReadAll(capture), "capture bytes");
  const WriteOutcome missing_folder = WriteReport(dir.Path("no/such/folder/pass.kss"), ChannelLabels());
  EXPECT_FALSE(missing_folder.written);
  EXPECT_FALSE(missing_folder.error.isEmpty());
}

}  // namespace
}  // namespace qib2
