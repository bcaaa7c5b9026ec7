// Delivery against hooks on 127.0.0.1 that fail, recover, hang, and commands that read the
// alert from their environment: every alert arrives, in order, and no log line shows a secret.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <mutex>

#include "alert/alert_dispatcher.h"
#include "support/http_test_server.h"
#include "support/kiss_server.h"
#include "support/live_support.h"

namespace qib2 {
namespace {

using namespace std::chrono_literals;
using sharetest::Answer;
using sharetest::HttpTestServer;

// The log lines, written on the dispatcher's thread and read on the test's.
class Log {
 public:
  AlertDispatcher::LogLine Line() {
    return [this](const QString& line) {
      const std::lock_guard lock(mutex_);
      lines_ << line;
    };
  }
  QStringList Lines() const {
    const std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  QStringList lines_;
};

LimitAlert Numbered(int n) {
  LimitAlert alert;
  // Each on a channel of its own, so that the rate limit holds none back.
  alert.change = {.channel = 100 + n,
                  .from = LimitState::kOk,
                  .to = LimitState::kRedHigh,
                  .value = static_cast<double>(n),
                  .threshold = 0.5,
                  .fcpu_time = 1'362'925'325 + n};
  alert.origin = {QStringLiteral("DL1AA"), 99123};
  return alert;
}

int ChannelOf(const QByteArray& body) { return QJsonDocument::fromJson(body).object().value(QStringLiteral("channel")).toInt(); }

AlertDelivery Quick() {
  AlertDelivery delivery;
  delivery.first_wait = 20ms;
  delivery.longest_wait = 80ms;
  delivery.transfer_timeout = 60s;
  return delivery;
}

std::vector<int> TakenChannels(const HttpTestServer& server, std::size_t failures) {
  std::vector<int> channels;
  for (std::size_t i = failures; i < server.Requests().size(); ++i) channels.push_back(ChannelOf(server.Requests()[i].body));
  return channels;
}

// The hook answers 500 twice, then takes everything: the first alert is tried three times, the
// others wait behind it and all arrive in the order posted; each failure is one line that names
// the hook by number and host only, while the password goes as Basic authorization.
TEST(AlertDispatcherTest, AHookThatFailsThenRecoversGetsEveryAlertInOrder) {
  HttpTestServer server({Answer::kServerError, Answer::kServerError, Answer::kCreated});
  QUrl url = server.Url(QStringLiteral("/hooks/k3ypath"));
  url.setUserName(QStringLiteral("ops"));
  url.setPassword(QStringLiteral("s3cret"));
  url.setQuery(QStringLiteral("token=t0ken"));
  AlertDelivery delivery = Quick();
  delivery.webhooks.push_back(*ParseWebhook(url.toString(), 1).target);
  Log log;
  AlertDispatcher dispatcher(delivery, log.Line());
  for (int n = 1; n <= 5; ++n) dispatcher.Post(Numbered(n));

  // The hook answers on this thread: the test waits for the last answer to be taken, not sent.
  ASSERT_TRUE(livetest::RunUntil([&] { return dispatcher.Counts().delivered == 5; })) << server.Requests().size();
  EXPECT_TRUE(dispatcher.Finish(0s));
  ASSERT_EQ(server.Requests().size(), 7u);
  EXPECT_EQ(ChannelOf(server.Requests()[0].body), 101);
  EXPECT_EQ(ChannelOf(server.Requests()[1].body), 101);
  EXPECT_EQ(TakenChannels(server, 2), (std::vector<int>{101, 102, 103, 104, 105}));
  for (const sharetest::RecordedRequest& request : server.Requests()) {
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/hooks/k3ypath?token=t0ken");
    EXPECT_EQ(request.headers.at("content-type"), "application/json");
    EXPECT_EQ(request.headers.at("authorization"), "Basic " + QByteArray("ops:s3cret").toBase64());
  }
  const QStringList lines = log.Lines();
  ASSERT_EQ(lines.size(), 2) << lines.join(u'\n').toStdString();
  const QString shown = QStringLiteral("alert hook 1 (http://127.0.0.1:%1/...)").arg(url.port());
  for (const QString& line : lines) {
    EXPECT_TRUE(line.startsWith(shown + QStringLiteral(": HTTP 500"))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("trying again in"))) << line.toStdString();
    for (const char* secret : {"s3cret", "k3ypath", "t0ken", "ops"}) EXPECT_FALSE(line.contains(QLatin1String(secret)));
  }
  const AlertCounts counts = dispatcher.Counts();
  EXPECT_EQ(counts.posted, 5);
  EXPECT_EQ(counts.delivered, 5);
}

// A hook that never answers costs its transfer timeout, and the alert goes again.
TEST(AlertDispatcherTest, AHangingHookIsTriedAgainAfterItsTimeout) {
  HttpTestServer hanging({Answer::kNever, Answer::kCreated});
  AlertDelivery delivery = Quick();
  delivery.transfer_timeout = 300ms;
  delivery.webhooks.push_back(*ParseWebhook(hanging.Url(QStringLiteral("/")).toString(), 1).target);
  Log log;
  AlertDispatcher dispatcher(delivery, log.Line());
  dispatcher.Post(Numbered(1));
  dispatcher.Post(Numbered(2));

  ASSERT_TRUE(livetest::RunUntil([&] { return dispatcher.Counts().delivered == 2; })) << log.Lines().join(u'\n').toStdString();
  EXPECT_EQ(TakenChannels(hanging, 1), (std::vector<int>{101, 102}));
  const QStringList lines = log.Lines();
  ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
  EXPECT_TRUE(lines.front().startsWith(
      QStringLiteral("alert hook 1 (http://127.0.0.1:%1/): no answer within 0.3 s; trying again in ").arg(hanging.Url().port())))
      << lines.front().toStdString();
}

// A 201 whose body never ends, or trickles in, is a hook that has the alert: taken once, the
// answer cut at its bounds, nothing logged.
TEST(AlertDispatcherTest, AnAnswerWithoutEndStillDeliversTheAlertOnce) {
  for (const Answer answer : {Answer::kCreatedEndlessBody, Answer::kCreatedTrickle}) {
    SCOPED_TRACE(static_cast<int>(answer));
    HttpTestServer hook({answer});
    AlertDelivery delivery = Quick();
    delivery.transfer_timeout = 500ms;
    delivery.webhooks.push_back(*ParseWebhook(hook.Url().toString(), 1).target);
    Log log;
    AlertDispatcher dispatcher(delivery, log.Line());
    dispatcher.Post(Numbered(1));
    dispatcher.Post(Numbered(2));
    ASSERT_TRUE(livetest::RunUntil([&] { return dispatcher.Counts().delivered == 2; })) << log.Lines().join(u'\n').toStdString();
    EXPECT_EQ(TakenChannels(hook, 0), (std::vector<int>{101, 102}));
    EXPECT_TRUE(log.Lines().isEmpty()) << log.Lines().join(u'\n').toStdString();
  }
}

// A hook that says it is rate-limited (429) gets the alert again no sooner than its Retry-After.
TEST(AlertDispatcherTest, ARateLimitedHookIsTriedAgainAfterItsRetryAfter) {
  HttpTestServer limited({Answer::kTooManyRequests, Answer::kOk});
  limited.SetRetryAfter("1");
  AlertDelivery delivery = Quick();
  delivery.webhooks.push_back(*ParseWebhook(limited.Url().toString(), 1).target);
  Log log;
  AlertDispatcher dispatcher(delivery, log.Line());
  dispatcher.Post(Numbered(1));

  ASSERT_TRUE(livetest::RunUntil([&] { return dispatcher.Counts().delivered == 1; }));
  ASSERT_EQ(limited.Requests().size(), 2u);
  EXPECT_GE(limited.Requests()[1].arrived - limited.Requests()[0].arrived, 900ms);
  ASSERT_EQ(log.Lines().size(), 1);
  EXPECT_TRUE(log.Lines().front().endsWith(QStringLiteral(": HTTP 429 Too Many Requests; trying again in 1 s")))
      << log.Lines().front().toStdString();
}

// A hook that refuses connections is tried until the retry time runs out; then the alert is
// given up with a line, and the next one gets its own tries.
TEST(AlertDispatcherTest, AnAlertIsGivenUpOnceItsRetryTimeRunsOut) {
  AlertDelivery delivery = Quick();
  delivery.retry_for = 200ms;
  delivery.webhooks.push_back(*ParseWebhook(QStringLiteral("http://127.0.0.1:%1/hook").arg(livetest::ClosedPort()), 1).target);
  Log log;
  AlertDispatcher dispatcher(delivery, log.Line());
  dispatcher.Post(Numbered(1));
  dispatcher.Post(Numbered(2));

  ASSERT_TRUE(livetest::RunUntil([&] { return dispatcher.Counts().given_up == 2; })) << log.Lines().join(u'\n').toStdString();
  const QStringList given_up = log.Lines().filter(QStringLiteral("given up"));
  ASSERT_EQ(given_up.size(), 2) << log.Lines().join(u'\n').toStdString();
  for (const QString& line : given_up) {
    EXPECT_TRUE(line.contains(QStringLiteral("Connection refused"))) << line.toStdString();
    EXPECT_FALSE(line.contains(QStringLiteral("/hook")));
  }
  EXPECT_TRUE(given_up[0].endsWith(AlertText(Numbered(1))));
  EXPECT_TRUE(given_up[1].endsWith(AlertText(Numbered(2))));
}

// Behind an alert that waits for its answer, a full queue drops the oldest waiting alerts and
// says so once; the one under way and the newest stay.
TEST(AlertDispatcherTest, AFullQueueDropsTheOldestWaiting) {
  HttpTestServer hanging({Answer::kNever});
  AlertDelivery delivery = Quick();
  delivery.queue_limit = 2;
  delivery.transfer_timeout = 60s;
  delivery.webhooks.push_back(*ParseWebhook(hanging.Url().toString(), 1).target);
  Log log;
  AlertDispatcher dispatcher(delivery, log.Line());
  for (int n = 1; n <= 5; ++n) dispatcher.Post(Numbered(n));
  ASSERT_TRUE(livetest::RunUntil([&] { return dispatcher.Counts().posted == 5 && hanging.Requests().size() == 1; }));
  EXPECT_EQ(dispatcher.Counts().dropped, 3);
  EXPECT_FALSE(dispatcher.Finish(0ms));
  EXPECT_EQ(log.Lines().filter(QStringLiteral("dropping the oldest waiting")).size(), 1) << log.Lines().join(u'\n').toStdString();
}

// The command's arguments are the user's own; the alert reaches it in its environment only.
// A command that fails is retried, then given up.
TEST(AlertDispatcherTest, ACommandGetsTheFieldsInItsEnvironment) {
  QTemporaryDir dir;
  const QString out = dir.filePath(QStringLiteral("env.txt"));
  AlertDelivery delivery = Quick();
  delivery.retry_for = 100ms;
  delivery.commands.push_back(*ParseAlertCommand(QStringLiteral("/bin/sh -c \"env >> %1\"").arg(out), 1).target);
  delivery.commands.push_back(*ParseAlertCommand(QStringLiteral("/bin/false ignored"), 2).target);
  Log log;
  AlertDispatcher dispatcher(delivery, log.Line());
  LimitAlert alert = Numbered(1);
  alert.origin.station = QStringLiteral("DL1AA; rm -rf $HOME");
  dispatcher.Post(alert);
  ASSERT_TRUE(livetest::RunUntil([&] { return dispatcher.Counts().delivered == 1 && dispatcher.Counts().given_up == 1; }));
  EXPECT_TRUE(dispatcher.Finish(1s));

  QFile file(out);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
  for (const auto& [name, value] : AlertEnvironment(alert)) {
    EXPECT_TRUE(lines.contains(name + u'=' + value)) << name.toStdString();
  }
  const QStringList failures = log.Lines();
  ASSERT_FALSE(failures.isEmpty());
  EXPECT_TRUE(failures.front().startsWith(QStringLiteral("alert command 2 (/bin/false): exit status 1")))
      << failures.front().toStdString();
  EXPECT_EQ(failures.filter(QStringLiteral("given up")).size(), 1);
}

}  // namespace
}  // namespace qib2
