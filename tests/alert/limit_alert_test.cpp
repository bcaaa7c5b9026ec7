// What an alert says and when one is raised: the changes of the reported states beacon by beacon,
// the chat line, the JSON body and the environment of one alert, the rate rule of a flapping
// channel, and how a hook's URL is shown.

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <map>

#include "alert/alert_rate.h"
#include "alert/alert_targets.h"
#include "alert/limit_alert.h"
#include "alert_fixture.h"
#include "beacon/limit_changes.h"
#include "beacon/limits_file.h"

namespace qib2 {
namespace {

using namespace std::chrono_literals;
using alerttest::kChanges;

LimitsTable Limits(const char* text) {
  LimitsParse parse = ParseLimits(text);
  EXPECT_EQ(parse.error_line, 0) << parse.error;
  return parse.limits;
}

TEST(LimitChangesTest, EveryChangeOfTheReportedStateOnceAndNothingForChannelsInLimits) {
  LimitChanges changes(Limits(alerttest::kLimits));
  std::vector<LimitChange> seen;
  std::vector<int> beacons;
  const std::vector<test::BeaconBytes> walk = alerttest::Walk();
  for (std::size_t i = 0; i < walk.size(); ++i) {
    for (const LimitChange& change : changes.Check(walk[i].Positions())) {
      seen.push_back(change);
      beacons.push_back(static_cast<int>(i) + 1);
    }
  }
  ASSERT_EQ(seen.size(), kChanges.size());
  LimitState from = LimitState::kOk;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].channel, 113);
    EXPECT_EQ(beacons[i], kChanges[i].beacon);
    EXPECT_STREQ(LimitStateName(seen[i].to), kChanges[i].state);
    EXPECT_EQ(seen[i].from, from);
    EXPECT_DOUBLE_EQ(seen[i].value, kChanges[i].value);
    EXPECT_DOUBLE_EQ(seen[i].threshold, kChanges[i].threshold);
    EXPECT_EQ(seen[i].fcpu_time, alerttest::kFirstTime + 30 * (kChanges[i].beacon - 1));
    from = seen[i].to;
  }
}

// A late beacon (older than the newest seen) changes nothing, however far out it is.
TEST(LimitChangesTest, ALateBeaconRaisesNothing) {
  LimitChanges changes(Limits("113 - - - 5.44\n"));
  test::BeaconBytes newer;
  newer.I32(29, alerttest::kFirstTime + 60).Byte(211, 140);
  test::BeaconBytes late;
  late.I32(29, alerttest::kFirstTime).Byte(211, 200);
  EXPECT_TRUE(changes.Check(newer.Positions()).empty());
  EXPECT_TRUE(changes.Check(late.Positions()).empty());
}

LimitAlert RedAlert() {
  LimitAlert alert;
  alert.change = {.channel = 113,
                  .from = LimitState::kOk,
                  .to = LimitState::kRedHigh,
                  .value = 5.52,
                  .threshold = 5.5,
                  .fcpu_time = alerttest::kFirstTime};
  alert.origin = {QStringLiteral("DL1AA"), 99123};
  return alert;
}

TEST(LimitAlertTest, TheChatLineNamesChannelStateValueThresholdTimeAndStation) {
  LimitAlert ok = RedAlert();
  ok.change.from = LimitState::kRedHigh;
  ok.change.to = LimitState::kOk;
  ok.change.value = 4.996;
  ok.change.threshold = 0;
  LimitAlert low = RedAlert();
  low.change.to = LimitState::kYellowLow;
  low.change.value = -0.004;
  low.change.threshold = 3.84;
  low.origin = {};
  const struct {
    LimitAlert alert;
    const char* text;
  } cases[] = {
      {RedAlert(), "QIB-2 5V Voltage(BB) red high: 5.52 V at or above 5.5, beacon of 2013-03-10 14:22:05 UTC heard by DL1AA"},
      {ok, "QIB-2 5V Voltage(BB) ok: 5.00 V, back within limits from red high, beacon of 2013-03-10 14:22:05 UTC heard by DL1AA"},
      // No station known: the line ends with the time; never "-0.00".
      {low, "QIB-2 5V Voltage(BB) yellow low: 0.00 V at or below 3.84, beacon of 2013-03-10 14:22:05 UTC"},
  };
  for (const auto& c : cases) EXPECT_EQ(AlertText(c.alert).toStdString(), c.text);
}

TEST(LimitAlertTest, BodyAndEnvironmentCarryTheSameFields) {
  const LimitAlert alert = RedAlert();
  const QJsonObject body = QJsonDocument::fromJson(AlertJson(alert)).object();
  EXPECT_EQ(body.value(QStringLiteral("channel")).toInt(), 113);
  EXPECT_EQ(body.value(QStringLiteral("caption")).toString(), QStringLiteral("5V Voltage(BB)"));
  EXPECT_EQ(body.value(QStringLiteral("unit")).toString(), QStringLiteral("V"));
  EXPECT_EQ(body.value(QStringLiteral("state")).toString(), QStringLiteral("red high"));
  EXPECT_EQ(body.value(QStringLiteral("previous_state")).toString(), QStringLiteral("ok"));
  EXPECT_EQ(body.value(QStringLiteral("value")).toDouble(), 5.52);
  EXPECT_EQ(body.value(QStringLiteral("threshold")).toDouble(), 5.5);
  EXPECT_EQ(body.value(QStringLiteral("fcpu_time")).toString(), QStringLiteral("2013-03-10T14:22:05Z"));
  EXPECT_EQ(body.value(QStringLiteral("station")).toString(), QStringLiteral("DL1AA"));
  EXPECT_EQ(body.value(QStringLiteral("satellite")).toInteger(), 99123);
  EXPECT_EQ(body.value(QStringLiteral("text")).toString(), AlertText(alert));

  std::map<QString, QString> environment;
  for (const auto& [name, value] : AlertEnvironment(alert)) environment[name] = value;
  const std::map<QString, QString> expected = {
      {QStringLiteral("QIB2_ALERT_CHANNEL"), QStringLiteral("113")},
      {QStringLiteral("QIB2_ALERT_CAPTION"), QStringLiteral("5V Voltage(BB)")},
      {QStringLiteral("QIB2_ALERT_UNIT"), QStringLiteral("V")},
      {QStringLiteral("QIB2_ALERT_STATE"), QStringLiteral("red high")},
      {QStringLiteral("QIB2_ALERT_PREVIOUS_STATE"), QStringLiteral("ok")},
      {QStringLiteral("QIB2_ALERT_VALUE"), QStringLiteral("5.52")},
      {QStringLiteral("QIB2_ALERT_THRESHOLD"), QStringLiteral("5.5")},
      {QStringLiteral("QIB2_ALERT_FCPU_TIME"), QStringLiteral("2013-03-10T14:22:05Z")},
      {QStringLiteral("QIB2_ALERT_STATION"), QStringLiteral("DL1AA")},
      {QStringLiteral("QIB2_ALERT_SATELLITE"), QStringLiteral("99123")},
      {QStringLiteral("QIB2_ALERT_TEXT"), AlertText(alert)},
  };
  EXPECT_EQ(environment, expected);

  // Back to ok there is no threshold, and without a station or satellite those are null.
  LimitAlert ok = alert;
  ok.change.to = LimitState::kOk;
  ok.origin = {};
  const QJsonObject ok_body = QJsonDocument::fromJson(AlertJson(ok)).object();
  for (const char* field : {"threshold", "station", "satellite"}) {
    EXPECT_TRUE(ok_body.value(QLatin1String(field)).isNull()) << field;
  }
}

LimitAlert Change(int channel, LimitState to) {
  LimitAlert alert = RedAlert();
  alert.change.channel = channel;
  alert.change.to = to;
  return alert;
}

// Two a minute per channel: the third change waits, a fourth replaces it, and it goes once the
// oldest of the minute leaves the window; another channel is not held back meanwhile. A held
// change whose state the room was last told goes nowhere.
TEST(AlertRateTest, AFlappingChannelSendsAtMostItsRateAndTheLatestStateAfterwards) {
  using S = LimitState;
  AlertRate rate(2);
  const AlertRate::Clock::time_point t0{};
  EXPECT_TRUE(rate.Offer(Change(113, S::kRedHigh), t0));
  EXPECT_TRUE(rate.Offer(Change(113, S::kOk), t0 + 1s));
  EXPECT_FALSE(rate.Offer(Change(113, S::kRedHigh), t0 + 2s));
  EXPECT_FALSE(rate.Offer(Change(113, S::kYellowHigh), t0 + 3s));
  EXPECT_TRUE(rate.Offer(Change(114, S::kRedLow), t0 + 3s));
  EXPECT_EQ(rate.NextDue(), t0 + 60s);
  EXPECT_TRUE(rate.Due(t0 + 59s).empty());
  const std::vector<LimitAlert> due = rate.Due(t0 + 60s);
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(due[0].change.to, S::kYellowHigh);
  EXPECT_EQ(rate.Dropped(), 1);
  EXPECT_FALSE(rate.NextDue());

  // Held again, then back in the state last told: dropped when due.
  EXPECT_FALSE(rate.Offer(Change(113, S::kOk), t0 + 60500ms));
  EXPECT_FALSE(rate.Offer(Change(113, S::kYellowHigh), t0 + 60600ms));
  EXPECT_EQ(rate.NextDue(), t0 + 61s);
  EXPECT_TRUE(rate.Due(t0 + 61s).empty());
  EXPECT_EQ(rate.Dropped(), 3);
}

TEST(AlertTargetsTest, AHookIsShownWithoutUserPasswordPathOrQuery) {
  const struct {
    const char* url;
    const char* name;
    const char* authorization;
  } cases[] = {
      {"https://hooks.slack.com/services/T000/B000/XXXXsecret", "alert hook 1 (https://hooks.slack.com/...)", ""},
      {"https://ops:pa55@ntfy.example.org:8443/qib2-team?auth=tk_secret", "alert hook 1 (https://ntfy.example.org:8443/...)",
       "Basic b3BzOnBhNTU="},
      {"http://127.0.0.1:8065/", "alert hook 1 (http://127.0.0.1:8065/)", ""},
      // An ntfy template in the query, braces and all.
      {"https://ntfy.sh/qib2-team?tpl=1&m={{.text}}", "alert hook 1 (https://ntfy.sh/...)", ""},
      {"http://[::1]:9000/hooks/abc", "alert hook 1 (http://[::1]:9000/...)", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const ParsedWebhook parsed = ParseWebhook(QString::fromLatin1(c.url), 1);
    ASSERT_TRUE(parsed.target) << parsed.error.toStdString();
    EXPECT_EQ(parsed.target->name.toStdString(), c.name);
    EXPECT_EQ(parsed.target->authorization.toStdString(), c.authorization);
    EXPECT_TRUE(parsed.target->url.userInfo().isEmpty());
  }
  for (const char* bad : {"ftp://example.org/x", "hooks.slack.com/services/secret", "https:///secret", ""}) {
    SCOPED_TRACE(bad);
    const ParsedWebhook parsed = ParseWebhook(QString::fromLatin1(bad), 2);
    EXPECT_FALSE(parsed.target);
    EXPECT_FALSE(parsed.error.contains(QStringLiteral("secret")));
  }
}

}  // namespace
}  // namespace qib2
