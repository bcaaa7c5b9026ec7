#include "share/sids_form.h"

#include <gtest/gtest.h>

#include <QUrlQuery>
#include <chrono>

namespace qib2 {
namespace {

using std::chrono::milliseconds;

ReceptionTime At(std::int64_t ms) { return ReceptionTime(milliseconds(ms)); }

TEST(SidsFormTest, TimestampIsUtcWithMilliseconds) {
  struct Case {
    std::int64_t ms;
    const char* text;
  };
  for (const Case& c : std::initializer_list<Case>{{1362925325123, "2013-03-10T14:22:05.123Z"},
                                                   {1362925325000, "2013-03-10T14:22:05.000Z"},
                                                   {1362925325007, "2013-03-10T14:22:05.007Z"},
                                                   {0, "1970-01-01T00:00:00.000Z"},
                                                   {253402300799999, "9999-12-31T23:59:59.999Z"}}) {
    EXPECT_EQ(SidsTimestamp(At(c.ms)), QLatin1String(c.text)) << c.ms;
  }
}

TEST(SidsFormTest, DegreesHaveFiveDecimalsAndAHemisphere) {
  struct Case {
    double value;
    const char* longitude;
    const char* latitude;
  };
  for (const Case& c : std::initializer_list<Case>{{8.95564, "8.95564E", "8.95564N"},
                                                   {-8.95564, "8.95564W", "8.95564S"},
                                                   {49.731454, "49.73145E", "49.73145N"},
                                                   {-0.000004, "0.00000E", "0.00000N"},
                                                   {-0.000006, "0.00001W", "0.00001S"},
                                                   {0, "0.00000E", "0.00000N"},
                                                   {-180, "180.00000W", "180.00000S"}}) {
    EXPECT_EQ(SidsLongitude(c.value), QLatin1String(c.longitude)) << c.value;
    EXPECT_EQ(SidsLatitude(c.value), QLatin1String(c.latitude)) << c.value;
  }
}

TEST(SidsFormTest, BodyHoldsEveryFieldFormEncoded) {
  const ShareStation station{QStringLiteral("PA/DL1ABC-5"), StationLocation{-33.45, 8.95564}, 25544};
  const QByteArray frame = QByteArray::fromHex("a8 8a 98 8a 9a 40 e0 a2 92 84 64 40 40 63 03 f0 00 c0 db ff");
  const QByteArray body = SidsFormBody(station, frame, At(1362925325123));

  // Field order as SiDS servers document it; every value percent-encoded.
  QStringList names;
  for (const QByteArray& pair : body.split('&')) names << QString::fromLatin1(pair.left(pair.indexOf('=')));
  EXPECT_EQ(names, (QStringList{QStringLiteral("noradID"), QStringLiteral("source"), QStringLiteral("timestamp"),
                                QStringLiteral("frame"), QStringLiteral("locator"), QStringLiteral("longitude"),
                                QStringLiteral("latitude")}));
  EXPECT_TRUE(body.contains("source=PA%2FDL1ABC-5&")) << body.toStdString();

  const QUrlQuery form(QString::fromLatin1(body));
  EXPECT_EQ(form.queryItemValue(QStringLiteral("noradID"), QUrl::FullyDecoded), QStringLiteral("25544"));
  EXPECT_EQ(form.queryItemValue(QStringLiteral("source"), QUrl::FullyDecoded), QStringLiteral("PA/DL1ABC-5"));
  EXPECT_EQ(form.queryItemValue(QStringLiteral("timestamp"), QUrl::FullyDecoded), QStringLiteral("2013-03-10T14:22:05.123Z"));
  EXPECT_EQ(form.queryItemValue(QStringLiteral("frame"), QUrl::FullyDecoded), QStringLiteral("A88A988A9A40E0A29284644040630"
                                                                                             "3F000C0DBFF"));
  EXPECT_EQ(form.queryItemValue(QStringLiteral("locator"), QUrl::FullyDecoded), QStringLiteral("longLat"));
  EXPECT_EQ(form.queryItemValue(QStringLiteral("longitude"), QUrl::FullyDecoded), QStringLiteral("8.95564E"));
  EXPECT_EQ(form.queryItemValue(QStringLiteral("latitude"), QUrl::FullyDecoded), QStringLiteral("33.45000S"));
}

TEST(SidsFormTest, RequestCarriesTheTokenOnlyWhenThereIsOne) {
  ShareServer server{QUrl(QStringLiteral("https://tlm.example.org/sids")), {}, QStringLiteral("Bearer")};
  QNetworkRequest request = SidsRequest(server);
  EXPECT_EQ(request.url(), server.url);
  EXPECT_EQ(request.header(QNetworkRequest::ContentTypeHeader).toByteArray(), "application/x-www-form-urlencoded");
  EXPECT_FALSE(request.hasRawHeader("Authorization"));

  server.token = QStringLiteral("s3cr3t");
  EXPECT_EQ(SidsRequest(server).rawHeader("Authorization"), "Bearer s3cr3t");
  server.auth_scheme = QStringLiteral("Token");
  EXPECT_EQ(SidsRequest(server).rawHeader("Authorization"), "Token s3cr3t");
}

}  // namespace
}  // namespace qib2
