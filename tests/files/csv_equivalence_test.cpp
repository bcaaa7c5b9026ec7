// The export writes its texts on a fast path (integer rounding, dates kept per day, worker
// threads). These tests hold it to plain reference texts: Fixed2Reference for the numbers and
// Qt's own date formatting for the dates.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <sstream>

#include "files/csv_line.h"
#include "gen_capture/capture_generator.h"
#include "load/capture_loader.h"
#include "store/beacon_store.h"
#include "support/fixtures.h"
#include "texts/date_pattern.h"
#include "texts/detail/fixed2_detail.h"
#include "texts/fixed2.h"

namespace qib2 {
namespace {

using detail::Fixed2Path;
using detail::Fixed2Reference;
using detail::RoundToCents;

constexpr double kInf = std::numeric_limits<double>::infinity();

// The date-time text as Qt writes it for the same patterns.
std::string QtDateTimeText(const QLocale& locale, std::int32_t fcpu_time) {
  const QDateTime t = QDateTime(QDate(1970, 1, 1), QTime(0, 0), QTimeZone::utc()).addSecs(fcpu_time);
  QString text = locale.toString(t.date(), WidenYear(locale.dateFormat(QLocale::ShortFormat)));
  if (t.time() != QTime(0, 0)) text += u' ' + locale.toString(t.time(), DropTimeZone(locale.timeFormat(QLocale::LongFormat)));
  return text.toStdString();
}

std::string ReferenceLine(const BeaconRecord& record, const QLocale& locale) {
  const std::string separator = locale.decimalPoint().toStdString();
  std::string line = QtDateTimeText(locale, record.FcpuTime) + ';';
  for (const double value : record.values) line += Fixed2Reference(value, separator) + ';';
  return line + "\r\n";
}

struct NamedLocale {
  const char* name;
  QLocale locale;
};

const NamedLocale kLocales[] = {{"C", test::CLocale()}, {"en_US", test::UsLocale()}, {"de_DE", test::GermanLocale()}};

// A generated capture of several thousand beacons: many batches across the workers, several days,
// other stations' frames and escapes, and with the oddities the extreme values of every channel.
TEST(CsvEquivalenceTest, LoadWritesTheReferenceBytesInEveryLocale) {
  test::TempDir dir;
  std::ostringstream capture;
  gen::GenerateCapture({.seed = 5, .beacons = 6000, .edge_cases = true}, capture);
  const QString path = dir.Write("pass.kss", capture.str());
  for (const NamedLocale& l : kLocales) {
    SCOPED_TRACE(l.name);
    const TextFormats formats(l.locale);
    BeaconStore store;
    BeaconSink* const sinks[] = {&store};
    CaptureLoader loader;
    const LoadResult result = LoadCapture(loader, path, formats, sinks);
    ASSERT_TRUE(result.csv.written) << result.csv.error.toStdString();
    ASSERT_EQ(result.tally.beacons, 6000);
    std::string expected = CsvHeaderLine();
    BeaconRecord record;
    for (std::int64_t n = 1; store.Record(n, record); ++n) expected += ReferenceLine(record, l.locale);
    const std::string written = test::ReadAll(result.csv.path);
    ASSERT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected) << "first difference at byte "
                                     << std::mismatch(written.begin(), written.end(), expected.begin()).first - written.begin();

    // The batch command's load keeps no store and must write the same file.
    ASSERT_TRUE(LoadCapture(loader, path, formats, {}).csv.written);
    EXPECT_TRUE(test::ReadAll(result.csv.path) == written);
  }
}

// Values where the integer rounding must hand over to the exact decimal or decide a tie itself.
TEST(Fixed2EquivalenceTest, ValuesNearRoundingTies) {
  const double cases[] = {
      0,
      -0.0,
      0.005,
      -0.005,
      0.004999999999999999,
      0.015,
      0.025,
      0.125,
      -0.125,
      0.135,
      1.005,
      1.015,
      2.675,
      2.665,
      8.345,
      12.345,
      -12.345,
      1234.565,
      4095.995,
      9.995,
      -9.995,
      99.995,
      999.995,
      9999.995,
      99999.995,
      0.995,
      0.0995,
      1e-300,
      5e-324,
      -5e-324,
      // 15-digit decimals ending in 5 and their 16-digit boundaries
      1.23456789012345,
      12345678901.2345,
      0.123456789012345,
      3.14500000000000,
      3.144999999999995,
      3.145000000000005,
      41.9565000000000,
      123456789.125,
      123456789.135,
      99999999999.995,
      // past the integer path: the exact decimal writes them
      1e11,
      -1e11,
      99999999999.99,
      123456789012.345,
      1e15 + 0.5,
      4294967295.005,
      1e21,
      1.7976931348623157e308,
      -1.7976931348623157e308,
      3.4028234663852886e38,
  };
  for (const double v : cases) {
    for (const double x : {v, std::nextafter(v, kInf), std::nextafter(v, -kInf)}) {
      char out[kFixed2MaxDigits + 8];
      for (const std::string_view separator : {".", ",", "\xD9\xAB"}) {
        EXPECT_EQ(std::string(out, WriteFixed2(out, x, separator)), Fixed2Reference(x, separator)) << x;
      }
    }
  }
  char out[kFixed2MaxDigits + 8];
  for (const double no_value : {std::nan(""), kInf, -kInf}) {
    EXPECT_EQ(WriteFixed2(out, no_value, "."), out);
    EXPECT_EQ(Fixed2Reference(no_value, "."), "");
  }
}

// Random values from the families that matter: decimals at and around the x.xx5 ties of every
// magnitude, and bit patterns from the whole range in use.
TEST(Fixed2EquivalenceTest, RandomValuesAgreeWithTheReference) {
  std::mt19937_64 random(20130310);
  auto uniform = [&](std::int64_t low, std::int64_t high) {
    return std::uniform_int_distribution<std::int64_t>(low, high)(random);
  };
  std::int64_t near_ties = 0;
  char out[kFixed2MaxDigits + 8];
  for (int i = 0; i < 300000; ++i) {
    double v = 0;
    switch (i % 3) {
      case 0:  // a tie m.xx5 at 10^-2 .. 10^10, moved by a few units in the last place
        v = (static_cast<double>(uniform(0, 99999999999LL)) + 0.5) / 100 / std::pow(10.0, static_cast<double>(uniform(0, 10)));
        for (std::int64_t steps = uniform(-3, 3); steps != 0; steps -= steps > 0 ? 1 : -1) {
          v = std::nextafter(v, steps > 0 ? kInf : 0.0);
        }
        break;
      case 1:  // a small integer through a channel-like formula
        v = static_cast<double>(uniform(-70000, 70000)) * (uniform(0, 1) ? 0.0125 : 3.33) / (uniform(0, 1) ? 1000 : 7);
        break;
      default:  // any bit pattern from 1e-5 to 1e13
        do {
          v = std::bit_cast<double>(static_cast<std::uint64_t>(uniform(0, std::numeric_limits<std::int64_t>::max())));
        } while (!(std::fabs(v) >= 1e-5 && std::fabs(v) < 1e13));
        break;
    }
    if (i % 2) v = -v;
    const std::string fast(out, WriteFixed2(out, v, "."));
    ASSERT_EQ(fast, Fixed2Reference(v, ".")) << std::hexfloat << v;
    if (RoundToCents(std::fabs(v)).path == Fixed2Path::kNearTie) ++near_ties;
  }
  EXPECT_GT(near_ties, 10000);  // the tie family really reaches the tie path
}

// The date kept per day must not leak into a line of another day, in any order of times.
TEST(DateMemoTest, MatchesQtAcrossDaysAndMidnights) {
  std::mt19937 random(7);
  std::vector<std::int32_t> times = {0,
                                     1,
                                     -1,
                                     86399,
                                     86400,
                                     86401,
                                     -86400,
                                     -86401,
                                     1362873600,
                                     1362873599,
                                     std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max()};
  for (std::int32_t t = 1362870000; t < 1362970000; t += 4999) times.push_back(t);
  for (int i = 0; i < 200; ++i) times.push_back(static_cast<std::int32_t>(random()));
  for (const NamedLocale& l : kLocales) {
    const TextFormats formats(l.locale);
    TextFormats::DateMemo memo;
    std::vector<char> out(formats.MaxDateTimeBytes());
    for (const std::int32_t t : times) {
      EXPECT_EQ(std::string(out.data(), formats.WriteDateTime(out.data(), t, memo)), QtDateTimeText(l.locale, t))
          << l.name << " " << t;
    }
  }
}

}  // namespace
}  // namespace qib2
