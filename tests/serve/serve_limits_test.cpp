// The limits that keep one client from holding what the stations need, each answered with its
// status, nothing stored from a refused request, and the server serving the next station after.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QSslSocket>
#include <QTemporaryDir>
#include <fstream>
#include <string>
#include <thread>

#include "serve/serve_client.h"
#include "serve/serve_fixture.h"
#include "support/test_certificates.h"

namespace qib2::servetest {
namespace {

using namespace std::chrono_literals;

class ServeLimitsTest : public ServeFixture {
 protected:
  // The server still takes a submission from a well-behaved station.
  void ExpectServing() {
    const std::size_t before = kept_.Kept().size();
    EXPECT_EQ(Serving([&] { return Exchange(port_, PostRequest(Submission(QStringLiteral("OK1ABC"), next_ms_++))); }).status,
              201);
    EXPECT_EQ(kept_.Kept().size(), before + 1);
  }
  std::int64_t next_ms_ = 1'765'000'100'000;
};

// AddressSanitizer keeps freed memory aside: there resident memory tells nothing of a leak.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kResidentMemoryTells = false;
#else
constexpr bool kResidentMemoryTells = true;
#endif

// The resident memory of this process, in KiB.
long ResidentKib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

// Requests over a size limit: answered 413 or 431 before the server has read them whole, the
// connection closed, nothing stored.
TEST_F(ServeLimitsTest, RefusesRequestsOverTheSizeLimits) {
  Start();
  QByteArray many_headers;
  for (int i = 0; i < 200; ++i) many_headers += "X-Filler-" + QByteArray::number(i) + ": 1\r\n";
  const struct {
    const char* name;
    QByteArray request;
    int status;
  } cases[] = {
      {"body far over the limit", PostRequest(Submission() + "&pad=" + QByteArray(1 << 20, 'A')), 413},
      {"declared body over the limit, sent in part",
       "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 100000000\r\n\r\n" + QByteArray(64 * 1024, 'A'), 413},
      {"too many headers", PostRequest(Submission(), "/", many_headers), 431},
      {"one huge header", PostRequest(Submission(), "/", "X-Big: " + QByteArray(64 * 1024, 'b') + "\r\n"), 431},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [answer, closed] = Serving([&] {
      RawClient client(port_);
      client.Send(c.request);  // the server may close before it has taken everything
      HttpAnswer read = client.Read();
      return std::make_pair(read, client.ClosedWithin(5s));
    });
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.headers.count("connection") ? answer.headers.at("connection") : QByteArray(), QByteArray("close"));
    EXPECT_TRUE(closed);
  }
  EXPECT_TRUE(kept_.Kept().empty());
  EXPECT_EQ(log_.size(), 4) << log_.join(u'\n').toStdString();
  ExpectServing();
}

// Slow senders and silent connections: a request not whole within its time gets 408 and the
// connection closes; one that never sends anything is closed; a station that pauses between
// requests within the idle time is served.
TEST_F(ServeLimitsTest, ClosesSlowAndSilentConnections) {
  ServeSettings settings = Settings();
  settings.limits.request_timeout = 400ms;
  settings.limits.idle_timeout = 600ms;
  Start(settings);
  const QByteArray request = PostRequest(Submission());
  const auto [slow, slow_closed] = Serving([&] {
    RawClient client(port_);
    client.Send(request.left(request.size() / 2));
    std::this_thread::sleep_for(100ms);
    client.Send(request.mid(request.size() / 2, 10));  // trickling does not restart the clock
    HttpAnswer read = client.Read(3s);
    return std::make_pair(read, client.ClosedWithin(3s));
  });
  EXPECT_EQ(slow.status, 408);
  EXPECT_TRUE(slow_closed);

  const bool silent_closed = Serving([&] {
    RawClient client(port_);
    return client.ClosedWithin(3s);
  });
  EXPECT_TRUE(silent_closed);

  // Half a request, then the client's side of the connection closes: nothing to answer or keep.
  const bool half_closed = Serving([&] {
    RawClient client(port_);
    client.Send(request.left(request.size() / 2));
    client.ShutdownWrite();
    return client.ClosedWithin(3s);
  });
  EXPECT_TRUE(half_closed);
  EXPECT_TRUE(kept_.Kept().empty());

  const auto paused = Serving([&] {
    RawClient client(port_);
    std::vector<int> statuses;
    for (int i = 0; i < 3; ++i) {
      client.Send(PostRequest(Submission(QStringLiteral("DL1ABC"), 1'765'000'000'000 + i)));
      statuses.push_back(client.Read().status);
      std::this_thread::sleep_for(200ms);
    }
    return statuses;
  });
  EXPECT_EQ(paused, (std::vector<int>{201, 201, 201}));
  EXPECT_EQ(server_->OpenConnections() <= 1, true);
  ExpectServing();
}

// A client that sends and sends: it is answered 413 and cut off after a bounded time, however
// long it would go on.
TEST_F(ServeLimitsTest, CutsOffAClientThatSendsForever) {
  Start();
  const auto [answer, seconds] = Serving([&] {
    RawClient client(port_);
    const auto start = std::chrono::steady_clock::now();
    client.Send("POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n");
    const QByteArray chunk = "4000\r\n" + QByteArray(0x4000, 'z') + "\r\n";
    // Bounded by time: it gives up after 20 s whatever the server does.
    while (std::chrono::steady_clock::now() - start < 20s && client.Send(chunk)) {}
    HttpAnswer read = client.Read(2s);
    return std::make_pair(read, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  });
  EXPECT_EQ(answer.status, 413);
  EXPECT_LT(seconds, 15.0);
  ExpectServing();
}

// A thousand connections at once, over the limit of open ones: the excess are answered 503 and
// closed, those within it are served, and once they are gone the server serves as before with
// its memory where it was.
TEST_F(ServeLimitsTest, TurnsAwayConnectionsOverTheLimit) {
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
  if (files.rlim_cur < 1500) GTEST_SKIP() << "needs 1500 open files, may have " << files.rlim_cur;

  ServeSettings settings = Settings();
  settings.limits.max_connections = 200;
  Start(settings);
  ExpectServing();
  long after_first_round = 0;
  for (int round = 0; round < 3; ++round) {
    // A connection the server has not yet seen close would take one of the round's places.
    ASSERT_TRUE(ServeUntil([&] { return server_->OpenConnections() == 0; }));
    const auto [served, turned_away] = Serving([&] {
      std::vector<std::unique_ptr<RawClient>> clients;
      for (int i = 0; i < 1000; ++i) clients.push_back(std::make_unique<RawClient>(port_));
      int ok = 0;
      int refused = 0;
      for (auto& client : clients) {
        if (!client->Send(PostRequest(Submission(QStringLiteral("DL1ABC"), 1'765'000'000'000)))) {
          ++refused;
          continue;
        }
        const int status = client->Read(5s).status;
        ok += status == 201 ? 1 : 0;
        refused += status == 503 || status == 0 ? 1 : 0;
      }
      return std::make_pair(ok, refused);
    });
    EXPECT_EQ(served, 200);
    EXPECT_EQ(turned_away, 800);
    EXPECT_TRUE(ServeUntil([&] { return server_->OpenConnections() == 0; }));
    if (round == 0) after_first_round = ResidentKib();
  }
  EXPECT_EQ(server_->Counts().rejected.at(QStringLiteral("connections")), 2400);
  ExpectServing();
  // A loose bound: the rounds after the first leave nothing much behind.
  if (kResidentMemoryTells) {
    EXPECT_LT(ResidentKib() - after_first_round, 16 * 1024);
  }
}

// Requests a second per client address: past the burst, 429 with the seconds to wait.
TEST_F(ServeLimitsTest, LimitsRequestsPerClient) {
  ServeSettings settings = Settings();
  settings.limits.requests_per_second = 2;
  settings.limits.burst = 5;
  Start(settings);
  const std::vector<HttpAnswer> answers = Serving([&] {
    RawClient client(port_);
    std::vector<HttpAnswer> read;
    for (int i = 0; i < 8; ++i) {
      client.Send(PostRequest(Submission(QStringLiteral("DL1ABC"), 1'765'000'000'000 + i)));
      read.push_back(client.Read());
    }
    return read;
  });
  ASSERT_EQ(answers.size(), 8u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(answers[static_cast<std::size_t>(i)].status, 201) << i;
  EXPECT_EQ(answers[5].status, 429);
  EXPECT_GE(answers[5].headers.at("retry-after").toInt(), 1);
  EXPECT_EQ(kept_.Kept().size(), 5u);
  EXPECT_EQ(server_->Counts().rejected.at(QStringLiteral("rate limit")), 3);
}

// With a tokens file, a station submits under its own callsign with its own token only; no token
// is ever written to the log.
TEST_F(ServeLimitsTest, TakesSubmissionsWithTheStationsTokenOnly) {
  const ReadTokens tokens =
      StationTokens::FromText("# club stations\nDL1ABC tok-dl1abc-0123456789\nOK1XYZ tok-ok1xyz-0123456789\n");
  ASSERT_TRUE(tokens.tokens) << tokens.error.toStdString();
  ServeSettings settings = Settings();
  settings.tokens = tokens.tokens;
  Start(settings);
  const struct {
    const char* name;
    QByteArray header;
    int status;
  } cases[] = {
      {"no token", "", 401},
      {"unknown token", "Authorization: Bearer tok-nobody-00000000000\r\n", 403},
      {"another station's token", "Authorization: Bearer tok-ok1xyz-0123456789\r\n", 403},
      {"the token cut short", "Authorization: Bearer tok-dl1abc-012345678\r\n", 403},
      {"another scheme", "Authorization: Basic tok-dl1abc-0123456789\r\n", 401},
      {"its own token", "Authorization: Bearer tok-dl1abc-0123456789\r\n", 201},
      {"its own token, SatNOGS style", "Authorization: Token tok-dl1abc-0123456789\r\n", 201},
  };
  std::int64_t ms = 1'765'000'000'000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HttpAnswer answer =
        Serving([&] { return Exchange(port_, PostRequest(Submission(QStringLiteral("DL1ABC"), ms++), "/", c.header)); });
    EXPECT_EQ(answer.status, c.status);
  }
  EXPECT_EQ(kept_.Kept().size(), 2u);
  for (const QString& line : log_) EXPECT_FALSE(line.contains(QStringLiteral("tok-"))) << line.toStdString();
}

// The tokens file: refused when others may read it, own it or it is no file, or when it holds no
// usable line.
TEST(StationTokensTest, RefusesFilesOthersCanReadAndBadLines) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("tokens"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("DL1ABC secret-secret-secret-1\n");
  file.close();
  const struct {
    QFile::Permissions permissions;
    bool usable;
  } modes[] = {
      {QFile::ReadOwner | QFile::WriteOwner, true},
      {QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther, false},
      {QFile::ReadOwner | QFile::ReadGroup, false},
  };
  for (const auto& mode : modes) {
    ASSERT_TRUE(QFile::setPermissions(path, mode.permissions));
    const ReadTokens read = StationTokens::FromFile(path);
    EXPECT_EQ(read.tokens.has_value(), mode.usable) << read.error.toStdString();
    if (!mode.usable) {
      EXPECT_TRUE(read.error.contains(QStringLiteral("chmod 600"))) << read.error.toStdString();
      EXPECT_FALSE(read.error.contains(QStringLiteral("secret")));
    }
  }
  // Owned by another user, even one the server could read as root; a FIFO, named without waiting
  // for a writer.
  QString others = QStringLiteral("/etc/passwd");
  if (::geteuid() == 0) {
    others = dir.filePath(QStringLiteral("others"));
    ASSERT_TRUE(QFile::copy(path, others));
    ASSERT_TRUE(QFile::setPermissions(others, QFile::ReadOwner | QFile::WriteOwner));
    ASSERT_EQ(::chown(QFile::encodeName(others).constData(), 65534, 65534), 0);
  }
  const QString fifo = dir.filePath(QStringLiteral("fifo"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  for (const auto& [refused, why] : {std::pair{others, "owned by another user"}, std::pair{fifo, "a FIFO"}}) {
    const ReadTokens read = StationTokens::FromFile(refused);
    EXPECT_FALSE(read.tokens);
    EXPECT_TRUE(read.error.contains(QLatin1String(why))) << read.error.toStdString();
  }
  const struct {
    QByteArray text;
    const char* error;
  } bad[] = {
      {"", "holds no"},
      {"# only a comment\n", "holds no"},
      {"DL1ABC\n", "line 1"},
      {"DL1ABC secret-secret-secret-1 extra\n", "line 1"},
      {"DL1ABC short\n", "shorter"},
      {"DL1ABC secret-secret-secret-1\ndl1abc secret-secret-secret-2\n", "line 2"},
  };
  for (const auto& c : bad) {
    const ReadTokens read = StationTokens::FromText(c.text);
    EXPECT_FALSE(read.tokens);
    EXPECT_TRUE(read.error.contains(QLatin1String(c.error))) << read.error.toStdString();
    EXPECT_FALSE(read.error.contains(QStringLiteral("secret")));
  }
}

// Over TLS with a certificate from the test's authority: a client that trusts the authority
// submits; the server stores it the same.
TEST_F(ServeLimitsTest, ServesOverTls) {
  sharetest::TestAuthority authority;
  const sharetest::TlsIdentity identity = authority.Issue(QStringLiteral("IP:127.0.0.1"));
  ServeSettings settings = Settings();
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setLocalCertificate(identity.certificate);
  tls.setPrivateKey(identity.key);
  settings.tls = tls;
  Start(settings);
  const auto [status, body] = Serving([&] {
    QSslSocket socket;
    QSslConfiguration client = QSslConfiguration::defaultConfiguration();
    client.setCaCertificates({authority.Certificate()});
    socket.setSslConfiguration(client);
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port_);
    if (!socket.waitForEncrypted(10'000)) return std::make_pair(0, socket.errorString().toUtf8());
    socket.write(PostRequest(Submission()));
    QByteArray read;
    while (!read.contains("\r\n\r\n") && socket.waitForReadyRead(10'000)) read += socket.readAll();
    return std::make_pair(read.split(' ').value(1).toInt(), read);
  });
  EXPECT_EQ(status, 201) << body.toStdString();
  EXPECT_EQ(kept_.Kept().size(), 1u);
  // Plain HTTP to the TLS port stores nothing.
  EXPECT_NE(Serving([&] { return Exchange(port_, PostRequest(Submission(QStringLiteral("G4ABC")))).status; }), 201);
  EXPECT_EQ(kept_.Kept().size(), 1u);
}

// Stopping: the request a client is still sending is answered and stored, a new connection is
// not taken, and the server says it has stopped once every connection is closed.
TEST_F(ServeLimitsTest, StopAnswersTheRequestsInFlight) {
  Start();
  const QByteArray request = PostRequest(Submission());
  auto client = std::make_unique<RawClient>(port_);
  Serving([&] { return client->Send(request.left(request.size() - 20)); });
  // The server has taken the connection (a fixed wait was too short on a busy machine) and the
  // start of the request.
  ASSERT_TRUE(ServeUntil([&] { return server_->OpenConnections() == 1; }));
  ServeFor(100ms);
  bool stopped = false;
  server_->Stop([&] { stopped = true; });
  const HttpAnswer answer = Serving([&] {
    client->Send(request.right(20));
    return client->Read();
  });
  EXPECT_EQ(answer.status, 201);
  EXPECT_EQ(kept_.Kept().size(), 1u);
  EXPECT_FALSE(Serving([&] { return RawClient(port_).Connected(); }));
  Serving([&] { return client->ClosedWithin(5s); });
  EXPECT_TRUE(ServeUntil([&] { return stopped; }));
}

}  // namespace
}  // namespace qib2::servetest
