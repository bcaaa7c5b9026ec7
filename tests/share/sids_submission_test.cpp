#include "share/sids_submission.h"

#include <gtest/gtest.h>

#include <QUrl>

namespace qib2 {
namespace {

using std::chrono::milliseconds;

constexpr std::int64_t kNorad = 99123;
const QByteArray kFrame = QByteArray::fromHex(
    "A88A988A9A40E0A2928464404063"
    "03F0"
    "0102030405");

ReceptionTime At(std::int64_t ms) { return ReceptionTime(milliseconds(ms)); }

// A valid submission with one field replaced (or dropped, with an empty value and `drop`).
QByteArray With(const char* name, const QByteArray& value, bool drop = false) {
  const ShareStation station{QStringLiteral("DL1ABC"), StationLocation{49.73145, 8.95564}, kNorad};
  QByteArray body;
  for (QByteArray pair : SidsFormBody(station, kFrame, At(1'362'925'325'123)).split('&')) {
    if (pair.startsWith(QByteArray(name) + '=')) {
      if (drop) continue;
      pair = QByteArray(name) + '=' + value;
    }
    body += (body.isEmpty() ? "" : "&") + pair;
  }
  return body;
}

// What a station sends is what the server reads, for any place and moment.
TEST(SidsSubmissionTest, ReadsBackWhatAStationSends) {
  const struct {
    ShareStation station;
    std::int64_t ms;
  } cases[] = {
      {{QStringLiteral("DL1ABC"), {49.73145, 8.95564}, kNorad}, 1'362'925'325'123},
      {{QStringLiteral("VK2/OK1XYZ-7"), {-33.86785, -151.20732}, kNorad}, 0},
      {{QStringLiteral("N0CALL"), {90, -180}, kNorad}, 253'402'300'799'999},  // 9999-12-31T23:59:59.999Z
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.station.callsign.toStdString());
    const ParsedSubmission parsed = ParseSidsSubmission(SidsFormBody(c.station, kFrame, At(c.ms)), kNorad);
    ASSERT_TRUE(parsed.submission) << parsed.error.toStdString();
    EXPECT_EQ(parsed.submission->frame, kFrame);
    EXPECT_EQ(parsed.submission->received, At(c.ms));
    EXPECT_EQ(parsed.submission->station.callsign, c.station.callsign);
    EXPECT_EQ(parsed.submission->station.norad_id, kNorad);
    EXPECT_NEAR(parsed.submission->station.location.latitude, c.station.location.latitude, 1e-9);
    EXPECT_NEAR(parsed.submission->station.location.longitude, c.station.location.longitude, 1e-9);
  }
}

// The forms clients write besides ours.
TEST(SidsSubmissionTest, TakesTheOtherFormsClientsUse) {
  const struct {
    const char* name;
    QByteArray value;
    std::int64_t ms = 1'362'925'325'123;
    double latitude = 49.73145;
    double longitude = 8.95564;
  } cases[] = {
      {"timestamp", "2013-03-10T14:22:05Z", 1'362'925'325'000},
      {"timestamp", "2013-03-10T14:22:05.1Z", 1'362'925'325'100},
      {"timestamp", "2013-03-10T14:22:05.123456789Z", 1'362'925'325'123},
      {"timestamp", "2013-03-10T14:22:05.123%2B00:00"},
      {"timestamp", "2013-03-10T14:22:05.123+00:00"},  // a '+' not encoded reads as a space
      {"longitude", "-8.95564", 1'362'925'325'123, 49.73145, -8.95564},
      {"longitude", "8.95564W", 1'362'925'325'123, 49.73145, -8.95564},
      {"latitude", "-49.73145", 1'362'925'325'123, -49.73145},
      {"latitude", "49.73145s", 1'362'925'325'123, -49.73145},
      {"source", "dl1abc"},
      {"frame", kFrame.toHex()},  // lower case
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.toStdString());
    const ParsedSubmission parsed = ParseSidsSubmission(With(c.name, c.value), kNorad);
    ASSERT_TRUE(parsed.submission) << parsed.error.toStdString();
    EXPECT_EQ(parsed.submission->received, At(c.ms));
    EXPECT_EQ(parsed.submission->station.callsign, QStringLiteral("DL1ABC"));
    EXPECT_EQ(parsed.submission->frame, kFrame);
    EXPECT_NEAR(parsed.submission->station.location.latitude, c.latitude, 1e-9);
    EXPECT_NEAR(parsed.submission->station.location.longitude, c.longitude, 1e-9);
  }
  // The fields in a query string, in another order, with fields of other clients among them.
  const QByteArray query = "frame=" + kFrame.toHex() + "&version=1.2&latitude=49.7N&longitude=8.9E" +
                           "&source=DL1ABC&timestamp=2013-03-10T14:22:05Z&noradID=99123";
  EXPECT_TRUE(ParseSidsSubmission(query, kNorad).submission);
}

// Anything else is refused with a reason the sender can act on, and the reason never repeats
// what was sent: a log or an answer must not carry someone's text.
TEST(SidsSubmissionTest, RefusesWhatIsNotASubmissionAndSaysWhy) {
  const QByteArray too_long = QByteArray(kSidsLongestFrame + 1, 'x').toHex();
  const struct {
    const char* name;
    QByteArray value;
    const char* error;
    bool drop = false;
  } cases[] = {
      {"noradID", "12345", "noradID: 12345 is not this server's satellite (99123)"},
      {"noradID", "25544%00", "noradID: not a catalogue number"},
      {"noradID", "", "noradID: not a catalogue number"},
      {"noradID", "", "noradID: missing", true},
      {"source", "DL1ABC'%3B DROP TABLE beacons%3B--", "source: not a callsign"},
      {"source", "DL1%3Cscript%3E", "source: not a callsign"},
      {"source", "DL1%C3%28", "source: not UTF-8 text"},
      {"source", "%FF%FE", "source: not UTF-8 text"},
      {"source", "", "source: missing", true},
      {"timestamp", "2013-03-10T14:22:05", "timestamp: not an ISO 8601 UTC time"},
      {"timestamp", "2013-03-10T16:22:05%2B02:00", "timestamp: not an ISO 8601 UTC time"},
      {"timestamp", "2013-02-30T14:22:05Z", "timestamp: not an ISO 8601 UTC time"},
      {"timestamp", "2013-03-10 14:22:05Z", "timestamp: not an ISO 8601 UTC time"},
      {"timestamp", "2013-03-10T14:22:05.Z", "timestamp: not an ISO 8601 UTC time"},
      {"timestamp", "1362925325123", "timestamp: not an ISO 8601 UTC time"},
      {"frame", "A88A988G", "frame: not an even number of hexadecimal digits"},
      {"frame", "A88A988", "frame: not an even number of hexadecimal digits"},
      {"frame", "", "frame: not an even number of hexadecimal digits"},
      {"frame", "%EF%BC%A1%EF%BC%A1", "frame: not an even number of hexadecimal digits"},  // full-width letters
      {"frame", "A88A988A9A40E0A2", "frame: 8 bytes; a frame here has 16 to 512"},
      {"frame", too_long, "frame: 513 bytes; a frame here has 16 to 512"},
      {"longitude", "181E", "longitude: not degrees"},
      {"longitude", "-8.9W", "longitude: not degrees"},
      {"longitude", "nan", "longitude: not degrees"},
      {"longitude", "1e2", "longitude: not degrees"},
      {"latitude", "90.5N", "latitude: not degrees"},
      {"latitude", "", "latitude: missing", true},
      {"locator", "JO62QM", "locator: only longLat is known"},
      {"frame", kFrame.toHex() + "&frame=" + kFrame.toHex(), "frame: given more than once"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.toStdString());
    const ParsedSubmission parsed = ParseSidsSubmission(With(c.name, c.value, c.drop), kNorad);
    EXPECT_FALSE(parsed.submission);
    EXPECT_TRUE(parsed.error.startsWith(QLatin1String(c.error))) << parsed.error.toStdString();
  }
  EXPECT_EQ(ParseSidsSubmission("", kNorad).error, QStringLiteral("noradID: missing"));
  EXPECT_EQ(ParseSidsSubmission(QByteArray(4096, '&'), kNorad).error, QStringLiteral("noradID: missing"));
}

}  // namespace
}  // namespace qib2
