#include "texts/fcpu_date_time.h"

#include <gtest/gtest.h>

#include <QString>
#include <climits>

namespace qib2 {
namespace {

TEST(FcpuDateTimeTest, IsoTextsInUtc) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> seconds;
  };
  const Case cases[] = {
      {"2013-03-10T14:22:05", 1362925325},
      {"2013-03-10 14:22:05", 1362925325},
      {"2013-03-10T14:22:05Z", 1362925325},
      {"2013-03-10", 1362873600},
      {"1901-12-13T20:45:52", INT32_MIN},
      {"2038-01-19T03:14:08", std::nullopt},
      {"2013-03-10T14:22:05+02:00", std::nullopt},
      {"yesterday", std::nullopt},
      {"2013-02-30", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseFcpuDateTime(QString::fromLatin1(c.text)), c.seconds) << c.text;
}

}  // namespace
}  // namespace qib2
