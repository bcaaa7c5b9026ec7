#include "live/recording.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include "support/fixtures.h"

namespace qib2 {
namespace {

const QDateTime kUtc(QDate(2013, 3, 10), QTime(14, 22, 5), QTimeZone::utc());

TEST(RecordingNameTest, NamesTheUtcSecondAndCountsOnFromTwo) {
  EXPECT_EQ(RecordingName(kUtc), "QIB2_20130310-142205.kss");
  // The name is the UTC time whatever zone the clock was read in.
  EXPECT_EQ(RecordingName(kUtc.toOffsetFromUtc(2 * 3600)), "QIB2_20130310-142205.kss");
  EXPECT_EQ(RecordingName(kUtc, 2), "QIB2_20130310-142205-2.kss");
  EXPECT_EQ(RecordingName(kUtc, 12), "QIB2_20130310-142205-12.kss");
}

struct TakenCase {
  const char* name;
  QStringList taken;  // files already in the folder
  const char* chosen;
};

class RecordingCreateTest : public testing::TestWithParam<TakenCase> {};

// Neither the recording nor the CSV that will grow beside it may replace a file already there.
TEST_P(RecordingCreateTest, TakesTheFirstNameWhoseRecordingAndCsvAreFree) {
  test::TempDir dir;
  for (const QString& name : GetParam().taken) dir.Write(name, std::string("earlier"));
  Recording recording;
  ASSERT_TRUE(recording.Create(dir.Path("."), kUtc)) << recording.Error().toStdString();
  EXPECT_EQ(QFileInfo(recording.Path()).fileName().toStdString(), GetParam().chosen);
  EXPECT_EQ(recording.CsvPath(),
            QFileInfo(recording.Path()).path() + "/" + QFileInfo(recording.Path()).completeBaseName() + ".csv");
  for (const QString& name : GetParam().taken) EXPECT_EQ(test::ReadAll(dir.Path(name)), "earlier") << name.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Folders, RecordingCreateTest,
                         testing::Values(TakenCase{"Empty", {}, "QIB2_20130310-142205.kss"},
                                         TakenCase{"RecordingTaken", {"QIB2_20130310-142205.kss"}, "QIB2_20130310-142205-2.kss"},
                                         TakenCase{"CsvTaken", {"QIB2_20130310-142205.csv"}, "QIB2_20130310-142205-2.kss"},
                                         TakenCase{"TwoTaken",
                                                   {"QIB2_20130310-142205.kss", "QIB2_20130310-142205-2.csv"},
                                                   "QIB2_20130310-142205-3.kss"}),
                         [](const testing::TestParamInfo<TakenCase>& param_info) { return param_info.param.name; });

// A link at a name takes it as a file does, also one that leads nowhere; nothing is ever created
// through it.
TEST(RecordingTest, LinkLeadingNowhereTakesItsName) {
  for (const char* taken : {"QIB2_20130310-142205.kss", "QIB2_20130310-142205.csv"}) {
    SCOPED_TRACE(taken);
    test::TempDir dir;
    ASSERT_TRUE(QFile::link(dir.Path("nowhere"), dir.Path(taken)));
    Recording recording;
    ASSERT_TRUE(recording.Create(dir.Path("."), kUtc)) << recording.Error().toStdString();
    EXPECT_EQ(QFileInfo(recording.Path()).fileName(), "QIB2_20130310-142205-2.kss");
    EXPECT_TRUE(QFileInfo(dir.Path(taken)).isSymLink());
    EXPECT_FALSE(test::Exists(dir.Path("nowhere")));
  }
}

TEST(RecordingTest, AppendsEveryByteInOrder) {
  test::TempDir dir;
  Recording recording;
  ASSERT_TRUE(recording.Create(dir.Path("."), kUtc));
  const test::Bytes first = test::MakeBytes({0xC0, 0x00, 0xDB, 0xDC});
  const test::Bytes second = test::MakeBytes({0x01, 0xC0});
  EXPECT_EQ(recording.Append(first), 4);
  // Readable before the recording is closed: every append reaches the file at once.
  EXPECT_EQ(test::ReadAll(recording.Path()), std::string("\xC0\x00\xDB\xDC", 4));
  EXPECT_EQ(recording.Append(second), 2);
  EXPECT_TRUE(recording.Close());
  EXPECT_EQ(recording.Size(), 6);
  EXPECT_EQ(test::ReadAll(recording.Path()), std::string("\xC0\x00\xDB\xDC\x01\xC0", 6));
}

TEST(RecordingTest, SaysWhyAFolderCannotTakeIt) {
  test::TempDir dir;
  dir.Write("plain-file", std::string("x"));
  for (const auto& [folder, reason] : {std::pair{dir.Path("missing"), QStringLiteral("does not exist")},
                                       std::pair{dir.Path("plain-file"), QStringLiteral("is not a folder")}}) {
    Recording recording;
    EXPECT_FALSE(recording.Create(folder, kUtc));
    EXPECT_TRUE(recording.Error().contains(folder)) << recording.Error().toStdString();
    EXPECT_TRUE(recording.Error().contains(reason)) << recording.Error().toStdString();
  }
  EXPECT_EQ(test::FilesIn(dir.Path(".")), QStringList{"plain-file"});
}

}  // namespace
}  // namespace qib2
