#include "files/csv_writer.h"

#include <gtest/gtest.h>

#include <QDir>

#include "files/csv_line.h"
#include "support/fixtures.h"

namespace qib2 {
namespace {

std::vector<std::string> Split(const std::string& text, const std::string& sep) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(sep, start)) != std::string::npos; start = at + sep.size()) {
    parts.push_back(text.substr(start, at - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

TEST(CsvLineTest, HeaderHas146FieldsWithPaddedCaptions) {
  const std::string header = CsvHeaderLine();
  ASSERT_TRUE(header.ends_with(";\r\n"));
  const auto fields = Split(header.substr(0, header.size() - 3), ";");
  ASSERT_EQ(fields.size(), 146u);
  EXPECT_EQ(fields[0], "FCPU_Time");
  EXPECT_EQ(fields[1], "Error Status       ");
  EXPECT_EQ(fields[49 - 3], "Accel Z");
  EXPECT_EQ(fields[145], "Command Queue      ");
}

TEST(CsvLineTest, DataLineInTheUsersLocale) {
  BeaconRecord r;
  r.FcpuTime = 1362925325;
  r.Value(4) = 3;
  r.Value(6) = 3.3;
  r.Value(56) = kNoValue;
  r.Value(77) = 1;
  r.Value(148) = 1234.5;
  const std::string c_line = test::CsvLine(r, TextFormats(test::CLocale()));
  const std::string de_line = test::CsvLine(r, TextFormats(test::GermanLocale()));
  const auto c = Split(c_line, ";");
  ASSERT_EQ(c.size(), 147u);  // 146 fields, each followed by ";", then the line end
  EXPECT_EQ(c[0], "10 Mar 2013 14:22:05");
  EXPECT_EQ(c[1], "3.00");  // whole-number channels are exported as "0.00" too
  EXPECT_EQ(c[3], "3.30");
  EXPECT_EQ(c[56 - 3], "");  // no value: an empty field
  EXPECT_EQ(c[77 - 3], "1.00");
  EXPECT_EQ(c[145], "1234.50");
  EXPECT_EQ(c[146], "\r\n");
  const auto de = Split(de_line, ";");
  EXPECT_EQ(de[0], "10.03.2013 14:22:05");
  EXPECT_EQ(de[3], "3,30");

  const std::string line = test::CsvLine(BeaconRecord{}, TextFormats(test::UsLocale()));
  EXPECT_TRUE(line.starts_with("1/1/1970;0.00;")) << line;
}

TEST(CsvWriterTest, WritesHeaderAndLinesAndReplacesTheOldFile) {
  test::TempDir dir;
  const QString path = dir.Write("pass.csv", std::string("old contents"));
  const TextFormats formats(test::CLocale());
  CsvWriter writer(formats, path);
  const BeaconFrame frame{};
  writer.Add(1, frame);  // the first beacon opens the export
  writer.Add(2, frame);
  EXPECT_EQ(test::ReadAll(path), "old contents");  // nothing replaced before the commit
  const WriteOutcome outcome = writer.Commit();
  EXPECT_TRUE(outcome.written);
  const std::string text = test::ReadAll(path);
  EXPECT_TRUE(text.starts_with(CsvHeaderLine()));
  EXPECT_EQ(Split(text, "\r\n").size(), 4u);
  EXPECT_EQ(test::FilesIn(QFileInfo(path).path()), QStringList{"pass.csv"});
}

TEST(CsvWriterTest, UncommittedExportLeavesTheOldFileAndNoTemporary) {
  test::TempDir dir;
  const QString path = dir.Write("pass.csv", std::string("old contents"));
  const TextFormats formats(test::CLocale());
  {
    CsvWriter writer(formats, path);
    ASSERT_TRUE(writer.Open());
    writer.Add(1, BeaconFrame{});
  }
  EXPECT_EQ(test::ReadAll(path), "old contents");
  EXPECT_EQ(test::FilesIn(QFileInfo(path).path()), QStringList{"pass.csv"});
}

TEST(CsvWriterTest, PathTakenByAFolderIsReported) {
  test::TempDir dir;
  ASSERT_TRUE(QDir().mkpath(dir.Path("pass.csv")));
  const TextFormats formats(test::CLocale());
  CsvWriter writer(formats, dir.Path("pass.csv"));
  EXPECT_FALSE(writer.Open());
  EXPECT_FALSE(writer.Error().isEmpty());
  EXPECT_FALSE(writer.Commit().written);
}

TEST(CsvWriterTest, NeverReplacesItsSource) {
  test::TempDir dir;
  const QString capture = dir.Write("pass.csv", std::string("capture bytes"));
  const TextFormats formats(test::CLocale());
  CsvWriter writer(formats, capture, capture);
  writer.Add(1, BeaconFrame{});
  const WriteOutcome outcome = writer.Commit();
  EXPECT_FALSE(outcome.written);
  EXPECT_EQ(outcome.error, "the export would replace the capture file itself");
  EXPECT_EQ(test::ReadAll(capture), "capture bytes");
}

TEST(CsvWriterTest, WithoutBeaconsTheCommitWritesTheHeader) {
  test::TempDir dir;
  const TextFormats formats(test::CLocale());
  CsvWriter writer(formats, dir.Path("pass.csv"));
  EXPECT_FALSE(writer.IsOpen());
  EXPECT_TRUE(writer.Commit().written);
  EXPECT_EQ(test::ReadAll(dir.Path("pass.csv")), CsvHeaderLine());
}

}  // namespace
}  // namespace qib2
