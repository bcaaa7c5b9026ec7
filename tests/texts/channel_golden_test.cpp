// The 148 channels of two fixed beacons against texts worked out by hand from the satellite's
// beacon format (tests/data, made by a script that shares nothing with the program): what the
// window shows, what a load writes into the CSV, and what the report holds, in two locales.

#include <gtest/gtest.h>

#include <QString>
#include <string>
#include <vector>

#include "beacon/decode.h"
#include "files/csv_line.h"
#include "files/tlm_report.h"
#include "load/capture_loader.h"
#include "support/fixtures.h"
#include "texts/window_texts.h"

namespace qib2 {
namespace {

struct GoldenRow {
  std::string caption, value, unit;
};

std::string DataFile(const std::string& name) {
  return test::ReadAll(QStringLiteral(QIB2_TEST_DATA "/") + QString::fromStdString(name));
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1) {
    parts.push_back(text.substr(start, at - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

// Row k is channel k; row 0 is empty.
std::vector<GoldenRow> Rows(const std::string& beacon, const std::string& locale) {
  std::vector<GoldenRow> rows(1);
  for (const std::string& line : Split(DataFile("channels_" + beacon + "." + locale + ".tsv"), '\n')) {
    if (line.empty()) continue;
    const auto fields = Split(line, '\t');
    EXPECT_EQ(fields.size(), 3u) << line;
    if (fields.size() == 3) rows.push_back({fields[0], fields[1], fields[2]});
  }
  return rows;
}

BeaconFrame Frame(const std::string& beacon) {
  BeaconFrame frame{};
  std::size_t at = 0;
  for (const std::string& word : Split(DataFile("beacon_" + beacon + ".hex"), ' ')) {
    for (const std::string& hex : Split(word, '\n')) {
      if (hex.empty()) continue;
      if (at < frame.size()) frame[at] = static_cast<std::uint8_t>(std::stoi(hex, nullptr, 16));
      ++at;
    }
  }
  EXPECT_EQ(at, frame.size()) << beacon;
  return frame;
}

std::string Trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

struct Case {
  const char* beacon;
  const char* locale_name;
  QLocale locale;
};

class ChannelGoldenTest : public testing::TestWithParam<Case> {};

TEST_P(ChannelGoldenTest, WindowCsvAndReportShowTheWorkedOutTexts) {
  const Case& c = GetParam();
  const std::vector<GoldenRow> rows = Rows(c.beacon, c.locale_name);
  ASSERT_EQ(rows.size(), std::size_t{kChannelCount} + 1);
  const BeaconFrame frame = Frame(c.beacon);
  const TextFormats formats(c.locale);

  // The window: caption labels, value boxes and unit labels.
  BeaconRecord record;
  DecodeBeacon(frame, record);
  const WindowTexts shown = ShownRecord(record, formats);
  WindowTexts golden;
  for (int k = 1; k <= kChannelCount; ++k) {
    const auto i = static_cast<std::size_t>(k);
    EXPECT_EQ(Trimmed(shown.captions[i]), rows[i].caption) << "channel " << k;
    EXPECT_EQ(shown.values[i], rows[i].value) << "channel " << k << " " << rows[i].caption;
    EXPECT_EQ(shown.units[i], rows[i].unit) << "channel " << k;
    golden.captions[i] = rows[i].caption;
    golden.values[i] = rows[i].value;
    golden.units[i] = rows[i].unit;
  }

  // The report holds the same texts; captions are padded past their 19 characters anyway.
  EXPECT_EQ(ReportText(shown), ReportText(golden));

  // A load of a capture holding the beacon writes its line into the CSV: the date-time, then
  // every channel 4..148 by "0.00", where a channel with no value is an empty field.
  test::TempDir dir;
  const QString capture = dir.Write("golden.kss", test::Kiss(frame));
  CaptureLoader loader;
  const LoadResult result = LoadCapture(loader, capture, formats, {});
  ASSERT_EQ(result.tally.beacons, 1);
  ASSERT_TRUE(result.csv.written) << result.csv.error.toStdString();
  const auto lines = Split(test::ReadAll(result.csv.path), '\n');
  ASSERT_EQ(lines.size(), 3u);
  const auto header = Split(lines[0], ';');
  const auto fields = Split(lines[1], ';');
  ASSERT_EQ(fields.size(), 147u);
  EXPECT_EQ(fields[0], rows[1].value);
  for (int k = kFirstValueChannel; k <= kChannelCount; ++k) {
    const auto i = static_cast<std::size_t>(k);
    const std::string& field = fields[i - 3];
    EXPECT_EQ(Trimmed(header[i - 3]), rows[i].caption) << "channel " << k;
    if (ChannelAt(k).display == DisplayKind::kFixed2 || rows[i].value.empty()) {
      EXPECT_EQ(field, rows[i].value) << "channel " << k << " " << rows[i].caption;
    } else {
      EXPECT_EQ(field, formats.Fixed2(record.Value(k))) << "channel " << k;
      EXPECT_FALSE(field.empty()) << "channel " << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BeaconsAndLocales, ChannelGoldenTest,
                         testing::Values(Case{"nominal", "C", test::CLocale()}, Case{"nominal", "de_DE", test::GermanLocale()},
                                         Case{"extremes", "C", test::CLocale()}, Case{"extremes", "de_DE", test::GermanLocale()}),
                         [](const testing::TestParamInfo<Case>& param_info) {
                           return std::string(param_info.param.beacon) + "_" +
                                  (param_info.param.locale_name[0] == 'C' ? "C" : "de_DE");
                         });

}  // namespace
}  // namespace qib2
