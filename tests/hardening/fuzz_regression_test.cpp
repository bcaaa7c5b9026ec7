// Findings of the fuzz targets, each with its minimal input. The name of each test says which
// target found it.

#include <gtest/gtest.h>

#include <limits>

#include "hardening_support.h"
#include "files/csv_writer.h"
#include "files/tlm_report.h"

namespace qib2 {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// fuzz_report: a record whose channel 4 held +infinity showed "inf" in a whole-number box, and
// "0.00" formatting read past the digits of "inf". An infinite value is now no value: the
// minimal input was the zero record with the bytes 00 00 00 00 00 00 F0 7F as channel 4.
TEST(FuzzRegressionTest, InfiniteValuesAreNoValues) {
  BeaconRecord record;
  record.Value(4) = kInf;     // whole number
  record.Value(6) = -kInf;    // "0.00"
  record.Value(77) = kInf;    // flag
  record.Value(148) = -kInf;  // whole number, last channel
  for (const QLocale& locale : {test::CLocale(), test::GermanLocale()}) {
    const TextFormats formats(locale);
    for (const int k : {4, 6, 77, 148}) EXPECT_EQ(formats.ChannelText(record, k), "") << "channel " << k;
    const std::string line = test::CsvLine(record, formats);
    EXPECT_EQ(std::count(line.begin(), line.end(), ';'), 146);
    EXPECT_NE(line.find(";;"), std::string::npos);
    EXPECT_EQ(line.find("inf"), std::string::npos);
    const std::string report = ReportText(ShownRecord(record, formats));
    EXPECT_EQ(report.find("inf"), std::string::npos);
  }
}

}  // namespace
}  // namespace qib2
