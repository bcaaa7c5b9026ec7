#include "share/share_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace qib2 {
namespace {

struct PlaceCase {
  const char* text;
  std::optional<StationLocation> expected;  // nullopt: refused
  const char* error_part = "";
};

void ExpectPlace(const Parsed<StationLocation>& parsed, const PlaceCase& c) {
  SCOPED_TRACE(c.text);
  if (!c.expected) {
    EXPECT_FALSE(parsed.value);
    EXPECT_TRUE(parsed.error.contains(QLatin1String(c.error_part))) << parsed.error.toStdString();
    return;
  }
  ASSERT_TRUE(parsed.value) << parsed.error.toStdString();
  EXPECT_NEAR(parsed.value->latitude, c.expected->latitude, 1e-9);
  EXPECT_NEAR(parsed.value->longitude, c.expected->longitude, 1e-9);
}

TEST(ShareSettingsTest, LocationIsLatitudeCommaLongitude) {
  const PlaceCase cases[] = {
      {"49.73145,8.95564", StationLocation{49.73145, 8.95564}},
      {" -33.45 , -70.6667 ", StationLocation{-33.45, -70.6667}},
      {"90,180", StationLocation{90, 180}},
      {"-90,-180", StationLocation{-90, -180}},
      {"0,0", StationLocation{0, 0}},
      {"90.0001,0", std::nullopt, "Latitude 90.0001 is outside"},
      {"0,-180.5", std::nullopt, "Longitude -180.5 is outside"},
      {"49.7", std::nullopt, "is not LAT,LON"},
      {"49.7,8.9,100", std::nullopt, "is not LAT,LON"},
      {"49,7;8,9", std::nullopt, "is not LAT,LON"},
      {"N49.7,E8.9", std::nullopt, "is not LAT,LON"},
      {"nan,0", std::nullopt, "is not LAT,LON"},
      {"inf,0", std::nullopt, "is not LAT,LON"},
      {"1e1,0", std::nullopt, "is not LAT,LON"},
      {",8.9", std::nullopt, "is not LAT,LON"},
      {"", std::nullopt, "is not LAT,LON"},
  };
  for (const PlaceCase& c : cases) ExpectPlace(ParseLocation(QString::fromLatin1(c.text)), c);
}

TEST(ShareSettingsTest, LocatorNamesTheCentreOfItsSmallestSquare) {
  const PlaceCase cases[] = {
      // JO62QM: fields J,O (0 E, 50 N), square 6,2 (12 E, 52 N), subsquare Q,M.
      {"JO62QM", StationLocation{52.0 + 12 * 2.5 / 60 + 1.25 / 60, 12.0 + 16 * 5.0 / 60 + 2.5 / 60}},
      {"jo62qm", StationLocation{52.0 + 12 * 2.5 / 60 + 1.25 / 60, 12.0 + 16 * 5.0 / 60 + 2.5 / 60}},
      {"JO62", StationLocation{52.5, 13.0}},
      {"JO62QM45",
       StationLocation{52.0 + 12 * 2.5 / 60 + 5 * 0.25 / 60 + 0.125 / 60, 12.0 + 16 * 5.0 / 60 + 4 * 0.5 / 60 + 0.25 / 60}},
      {"AA00aa", StationLocation{-90 + 1.25 / 60, -180 + 2.5 / 60}},
      {"RR99xx", StationLocation{90 - 1.25 / 60, 180 - 2.5 / 60}},
      // South and west: field FF starts at 80 W, 40 S; square 44 at 72 W, 36 S.
      {"FF44", StationLocation{-35.5, -71}},
      {"SA00", std::nullopt, "is not a Maidenhead locator"},
      {"JO6", std::nullopt, "is not a Maidenhead locator"},
      {"JO62Q", std::nullopt, "is not a Maidenhead locator"},
      {"JO62YA", std::nullopt, "is not a Maidenhead locator"},
      {"JOA2", std::nullopt, "is not a Maidenhead locator"},
      {"JO62QMA5", std::nullopt, "is not a Maidenhead locator"},
      {"", std::nullopt, "is not a Maidenhead locator"},
  };
  for (const PlaceCase& c : cases) ExpectPlace(ParseLocator(QString::fromLatin1(c.text)), c);
}

TEST(ShareSettingsTest, NoradServerAndCallsignTexts) {
  struct NoradCase {
    const char* text;
    std::optional<std::int64_t> expected;
  };
  for (const NoradCase& c : std::initializer_list<NoradCase>{{"25544", 25544},
                                                             {" 7 ", 7},
                                                             {"0", std::nullopt},
                                                             {"-5", std::nullopt},
                                                             {"12a", std::nullopt},
                                                             {"", std::nullopt},
                                                             {"+7", std::nullopt},
                                                             {"99999999999", std::nullopt}}) {
    const Parsed<std::int64_t> parsed = ParseNoradId(QString::fromLatin1(c.text));
    EXPECT_EQ(parsed.value, c.expected) << c.text;
    EXPECT_EQ(parsed.error.isEmpty(), c.expected.has_value()) << c.text;
  }

  struct ServerCase {
    const char* text;
    const char* url;  // nullptr: refused
    const char* scheme = "Bearer";
  };
  for (const ServerCase& c : std::initializer_list<ServerCase>{{"satnogs", kSatnogsTelemetryUrl, "Token"},
                                                               {"SatNOGS", kSatnogsTelemetryUrl, "Token"},
                                                               {"https://tlm.example.org/sids", "https://tlm.example.org/sids"},
                                                               {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/"},
                                                               {"ftp://example.org/", nullptr},
                                                               {"example.org/telemetry", nullptr},
                                                               {"https://", nullptr},
                                                               {"", nullptr}}) {
    const Parsed<ShareServer> parsed = ParseServer(QString::fromLatin1(c.text));
    if (c.url == nullptr) {
      EXPECT_FALSE(parsed.value) << c.text;
      EXPECT_TRUE(parsed.error.contains(QLatin1String("satnogs"))) << parsed.error.toStdString();
      continue;
    }
    ASSERT_TRUE(parsed.value) << c.text;
    EXPECT_EQ(parsed.value->url, QUrl(QString::fromLatin1(c.url)));
    EXPECT_EQ(parsed.value->auth_scheme, QLatin1String(c.scheme));
  }

  EXPECT_EQ(ParseCallsign(QStringLiteral(" dl1abc ")).value, QStringLiteral("DL1ABC"));
  EXPECT_EQ(ParseCallsign(QStringLiteral("PA/DL1ABC-5")).value, QStringLiteral("PA/DL1ABC-5"));
  // Letters that upper case turns into ASCII ones ("IK1ABC", "DL1SS", "FFK1") are no callsign's.
  for (const char* bad : {"", "DL1 ABC", "DL1ABC&noradID=1", "DÖ1ABC", "ıK1ABC", "DL1ß", "ﬀK1"}) {
    EXPECT_FALSE(ParseCallsign(QString::fromUtf8(bad)).value) << bad;
  }
}

// A token, its scheme and a server's address become header lines: nothing in them may end a line.
TEST(ShareSettingsTest, WhatGoesIntoAHeaderHoldsNoControlCharacter) {
  EXPECT_EQ(ParseToken(QStringLiteral("0123abcd-_.~+/=")).value, QStringLiteral("0123abcd-_.~+/="));
  EXPECT_EQ(ParseToken(QString()).value, QString());
  EXPECT_EQ(ParseAuthScheme(QStringLiteral("Token")).value, QStringLiteral("Token"));
  for (const char* bad : {"abc\r\nX-Extra: 1", "abc\n", "a b", "abc\t", "abc\x7f", "t\xc3\xb6ken"}) {
    EXPECT_FALSE(ParseToken(QString::fromUtf8(bad)).value) << bad;
    EXPECT_FALSE(ParseAuthScheme(QString::fromUtf8(bad)).value) << bad;
  }
  EXPECT_FALSE(ParseAuthScheme(QString()).value);
  for (const char* bad : {"http://127.0.0.1/a\r\nX-Extra: 1", "http://127.0.0.1/\x01", "http://127.0.0.1\n/"}) {
    EXPECT_FALSE(ParseServer(QString::fromLatin1(bad)).value) << bad;
  }
}

TEST(ShareSettingsTest, NothingCanBeSentWhileOffOrAnythingIsMissing) {
  ShareSettings settings;
  EXPECT_FALSE(settings.enabled);
  EXPECT_EQ(settings.Missing(), (QStringList{QStringLiteral("no callsign"), QStringLiteral("no station location"),
                                             QStringLiteral("no NORAD number of the satellite"), QStringLiteral("no server")}));
  settings.callsign = QStringLiteral("DL1ABC");
  settings.location = StationLocation{49.7, 8.9};
  settings.norad_id = 99999;
  settings.servers.push_back(*ParseServer(QStringLiteral("satnogs")).value);
  EXPECT_TRUE(settings.Missing().isEmpty());
  EXPECT_FALSE(settings.CanSend());  // off by default
  settings.enabled = true;
  EXPECT_TRUE(settings.CanSend());
  settings.norad_id.reset();
  EXPECT_EQ(settings.Missing(), QStringList{QStringLiteral("no NORAD number of the satellite")});
  EXPECT_FALSE(settings.CanSend());
}

TEST(ShareSettingsTest, ServerDisplayNameHidesPasswordsAndQueries) {
  EXPECT_EQ(ServerDisplayName(QUrl(QStringLiteral("https://user:secret@tlm.example.org/sids?key=secret"))),
            QStringLiteral("https://tlm.example.org/sids"));
}

}  // namespace
}  // namespace qib2
