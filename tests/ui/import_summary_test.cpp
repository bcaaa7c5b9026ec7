#include "ui/import_summary.h"

#include <gtest/gtest.h>

#include <vector>

namespace qib2::ui {
namespace {

ImportedCapture Capture(const char* path, LoadStatus status, std::int64_t new_beacons) {
  ImportedCapture capture;
  capture.path = QString::fromUtf8(path);
  capture.result.load.status = status;
  capture.result.load.tally.beacons = new_beacons;
  capture.result.new_beacons = new_beacons;
  if (status == LoadStatus::kOpenError) capture.result.load.error = {53, QStringLiteral("File not found")};
  return capture;
}

// Names with a "%" and a digit in them (a folder "100%2", an archive "db%1") are shown as they
// are, whatever follows them in the line.
TEST(ImportSummaryTest, NamesWithPercentSignsStayAsTheyAre) {
  const std::vector<ImportedCapture> captures = {Capture("/x/pass%2.kss", LoadStatus::kDone, 7),
                                                 Capture("/x/gone%2%3.kss", LoadStatus::kOpenError, 0),
                                                 Capture("/x/half%2.kss", LoadStatus::kStopped, 4)};
  const ImportSummary summary = SummarizeImport(QStringLiteral("db%1%2.sqlite"), captures, 3);
  EXPECT_EQ(summary.text.toStdString(), "Import stopped at capture 3 of 3 into db%1%2.sqlite: 11 new beacons, 0 repeats.");
  EXPECT_EQ(summary.details.toStdString(),
            "pass%2.kss: 7 beacons: 7 new, 0 repeats\n"
            "gone%2%3.kss: not imported: Error # 53: File not found\n"
            "half%2.kss: stopped after 4 new beacons; import it again to complete it");
  EXPECT_FALSE(summary.clean);
}

}  // namespace
}  // namespace qib2::ui
