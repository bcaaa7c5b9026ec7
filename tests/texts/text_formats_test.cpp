#include "texts/text_formats.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>
#include <cmath>
#include <limits>

#include "support/fixtures.h"
#include "texts/date_pattern.h"

namespace qib2 {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(Fixed2Test, FifteenDigitsThenHalfAwayFromZero) {
  const TextFormats c(test::CLocale());
  struct Case {
    double v;
    const char* text;
  };
  const Case cases[] = {
      {0, "0.00"},
      {-0.0, "0.00"},
      {3.14159, "3.14"},
      {1234.5, "1234.50"},
      {25, "25.00"},
      {0.125, "0.13"},
      {-0.125, "-0.13"},
      {2.675, "2.68"},  // 2.675 is 2.67499999... in binary
      {1.005, "1.01"},
      {0.005, "0.01"},
      {0.0049999, "0.00"},
      {0.0051, "0.01"},
      {-0.001, "0.00"},
      {-0.005, "-0.01"},
      {-0.004, "0.00"},  // no "-0.00"
      {9.995, "10.00"},
      {99.995, "100.00"},
      {-999.995, "-1000.00"},
      {4294967295, "4294967295.00"},
      {-2500, "-2500.00"},
      {1e-300, "0.00"},
      {123456789012.345, "123456789012.35"},  // the 15th digit decides
      {1234567890123456789.0, "1234567890123460000.00"},
      {0.1 + 0.2, "0.30"},
      {1.0 / 3, "0.33"},
      {2.0 / 3, "0.67"},
      {-41.956521739130434, "-41.96"},
  };
  for (const Case& x : cases) EXPECT_EQ(c.Fixed2(x.v), x.text) << x.v;
  EXPECT_EQ(c.Fixed2(kNaN), "");
}

TEST(Fixed2Test, UsesTheLocaleSeparatorWithoutGrouping) {
  EXPECT_EQ(TextFormats(test::GermanLocale()).Fixed2(1234.5), "1234,50");
  EXPECT_EQ(TextFormats(test::GermanLocale()).Fixed2(-3.3), "-3,30");
  EXPECT_EQ(TextFormats(test::UsLocale()).Fixed2(1234567.891), "1234567.89");
}

TEST(ChannelTextTest, DisplayKinds) {
  const TextFormats c(test::CLocale());
  BeaconRecord r;
  r.FcpuTime = 1362925325;
  r.PtbTime = 90061;
  r.ResetCount = -1;
  struct Case {
    int k;
    double v;
    const char* text;
  };
  const Case cases[] = {
      {4, 2.5, "2"},        {4, 3.5, "4"},
      {4, -1.5, "-2"},      {27, 23.6, "24"},
      {30, -0.4, "0"},      {36, 4294967295.0, "4294967295"},
      {34, -97.5, "-98"},   {34, 3.4028234663852886e38, "340282346638528859811704183484516925440"},
      {34, kNaN, ""},       {77, 1, "TRUE"},
      {77, 0, "FALSE"},     {77, 0.5, "FALSE"},
      {77, 1.5, "FALSE"},   {33, 25, "25.00"},
      {6, 3.14159, "3.14"}, {56, kNaN, ""},
      {146, 7, "7.00"},
  };
  for (const Case& x : cases) {
    r.Value(x.k) = x.v;
    EXPECT_EQ(c.ChannelText(r, x.k), x.text) << "channel " << x.k << " value " << x.v;
  }
  EXPECT_EQ(c.ChannelText(r, 1), "10 Mar 2013 14:22:05");
  EXPECT_EQ(c.ChannelText(r, 2), "1d 01:01:01");
  EXPECT_EQ(c.ChannelText(r, 3), "-1");
  const RecordTexts texts = c.Texts(r);
  EXPECT_EQ(texts[0], "");
  EXPECT_EQ(texts[149], "");
  EXPECT_EQ(texts[33], "25.00");
}

TEST(DateTimeTextTest, LocalesWidenYearAndDropZone) {
  struct Case {
    QLocale locale;
    std::int32_t n;
    const char* text;
  };
  const Case cases[] = {
      {test::GermanLocale(), 1362925325, "10.03.2013 14:22:05"},
      {test::UsLocale(), 1362925325, "3/10/2013 2:22:05 PM"},
      {test::CLocale(), 1362925325, "10 Mar 2013 14:22:05"},
      {test::UsLocale(), 1362873600 + 3600, "3/10/2013 1:00:00 AM"},
      {test::UsLocale(), 1362873600 + 12 * 3600, "3/10/2013 12:00:00 PM"},
      {test::GermanLocale(), 0, "01.01.1970"},  // midnight: the date alone
      {test::CLocale(), 1362873600, "10 Mar 2013"},
      {test::CLocale(), -2147483647 - 1, "13 Dec 1901 20:45:52"},
  };
  for (const Case& c : cases) EXPECT_EQ(TextFormats(c.locale).DateTimeText(c.n), c.text) << c.n;
}

// Our own formatter must write what Qt writes for the same patterns, in every locale Qt knows,
// apart from the digits, which are always 0-9.
TEST(DateTimeTextTest, MatchesQtInEveryLocale) {
  const QDateTime epoch(QDate(1970, 1, 1), QTime(0, 0), QTimeZone::utc());
  const auto locales = QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
  ASSERT_GT(locales.size(), 100);
  for (const QLocale& locale : locales) {
    const TextFormats formats(locale);
    const QString date_pattern = WidenYear(locale.dateFormat(QLocale::ShortFormat));
    const QString time_pattern = DropTimeZone(locale.timeFormat(QLocale::LongFormat));
    for (const std::int32_t n : {1362925325, 1362925325 - 13 * 3600, 1000000000, -86399, 2147483647}) {
      const QDateTime t = epoch.addSecs(n);
      QString expected = locale.toString(t.date(), date_pattern) + u' ' + locale.toString(t.time(), time_pattern);
      const QString zero = locale.zeroDigit();
      for (int d = 0; d < 10; ++d) {
        QString native = zero;
        if (zero.size() == 1) {
          native = QString(QChar(zero.at(0).unicode() + d));
        } else {
          native = QString::fromUcs4(
              std::array<char32_t, 1>{static_cast<char32_t>(zero.toUcs4().at(0) + static_cast<char32_t>(d))}.data(), 1);
        }
        expected.replace(native, QString(QChar(u'0' + d)));
      }
      ASSERT_EQ(QString::fromStdString(formats.DateTimeText(n)), expected) << locale.name().toStdString() << " " << n;
    }
  }
}

}  // namespace
}  // namespace qib2
