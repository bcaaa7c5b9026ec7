#include "store/csv_export.h"

#include <gtest/gtest.h>

#include <QDir>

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
  std::string c_line, de_line;
  AppendCsvLine(c_line, r, TextFormats(test::CLocale()));
  AppendCsvLine(de_line, r, TextFormats(test::GermanLocale()));
  const auto c = Split(c_line, ";");
  ASSERT_EQ(c.size(), 147u);  // 146 fields, each followed by ";", then the line end
  EXPECT_EQ(c[0], "10 Mar 2013 14:22:05");
  EXPECT_EQ(c[1], "3.00");     // whole-number channels are exported as "0.00" too
  EXPECT_EQ(c[3], "3.30");
  EXPECT_EQ(c[56 - 3], "");    // no value: an empty field
  EXPECT_EQ(c[77 - 3], "1.00");
  EXPECT_EQ(c[145], "1234.50");
  EXPECT_EQ(c[146], "\r\n");
  const auto de = Split(de_line, ";");
  EXPECT_EQ(de[0], "10.03.2013 14:22:05");
  EXPECT_EQ(de[3], "3,30");

  BeaconRecord midnight;
  std::string line;
  AppendCsvLine(line, midnight, TextFormats(test::UsLocale()));
  EXPECT_TRUE(line.starts_with("1/1/1970;0.00;")) << line;
}

TEST(CsvWriterTest, WritesHeaderAndLinesAndReplacesTheOldFile) {
  test::TempDir dir;
  const QString path = dir.Write("pass.csv", std::string("old contents"));
  const TextFormats formats(test::CLocale());
  CsvWriter writer(formats);
  ASSERT_TRUE(writer.Open(path));
  BeaconRecord r;
  writer.Add(r);
  writer.Add(r);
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
    CsvWriter writer(formats);
    ASSERT_TRUE(writer.Open(path));
    writer.Add(BeaconRecord{});
  }
  EXPECT_EQ(test::ReadAll(path), "old contents");
  EXPECT_EQ(test::FilesIn(QFileInfo(path).path()), QStringList{"pass.csv"});
}

TEST(CsvWriterTest, PathTakenByAFolderIsReported) {
  test::TempDir dir;
  ASSERT_TRUE(QDir().mkpath(dir.Path("pass.csv")));
  const TextFormats formats(test::CLocale());
  CsvWriter writer(formats);
  EXPECT_FALSE(writer.Open(dir.Path("pass.csv")));
  EXPECT_FALSE(writer.Error().isEmpty());
  EXPECT_FALSE(writer.Commit().written);
}

}  // namespace
}  // namespace qib2
