// How the server reads HTTP off a connection: requests sent back to back answered each and in
// order, framing it cannot trust refused with the connection closed (nothing behind it read as a
// request), versions and Connection: close honoured, and routes that stream their answer.

#include <gtest/gtest.h>

#include <vector>

#include "serve/serve_client.h"
#include "serve/serve_fixture.h"

namespace qib2::servetest {
namespace {

using namespace std::chrono_literals;

class HttpFramingTest : public ServeFixture {
 protected:
  QByteArray Post(const QByteArray& extra_headers = {}) {
    return PostRequest(Submission(QStringLiteral("DL1ABC"), next_ms_++), "/", extra_headers);
  }
  QByteArray Body() { return Submission(QStringLiteral("DL1ABC"), next_ms_++); }
  std::int64_t next_ms_ = 1'765'000'000'000;
};

// Each case on a connection of its own: the answers it gets, whether the server then closes, and
// what it stored.
TEST_F(HttpFramingTest, AnswersEachRequestAndClosesOnFramingItCannotTrust) {
  ServeSettings settings = Settings();
  // Nothing here may wait for a request's time to run out.
  settings.limits.request_timeout = 60s;
  Start(settings);
  const QByteArray bad = PostRequest("noradID=1");
  const auto raw = [](const QByteArray& head, const QByteArray& body) {
    return "POST / HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n" + head + "\r\n" + body;
  };
  const QByteArray hidden = Post();  // a request inside a body that must never be read as one
  const QByteArray body = Body();
  const QByteArray length = QByteArray::number(body.size());
  const QByteArray thirty = [&] {
    QByteArray all;
    for (int i = 0; i < 30; ++i) all += Post();
    return all;
  }();
  const auto http10 = [](const QByteArray& form, const QByteArray& head) {
    return "POST / HTTP/1.0\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           QByteArray::number(form.size()) + "\r\n" + head + "\r\n" + form;
  };
  const QByteArray body2 = Body();
  const QByteArray chunked_body = QByteArray::number(10, 16) + "\r\n" + body2.left(10) + "\r\n" +
                                  QByteArray::number(body2.size() - 10, 16) + ";ext=1\r\n" + body2.mid(10) + "\r\n0\r\n\r\n";
  const struct {
    const char* name;
    QByteArray bytes;
    std::vector<int> statuses;
    bool closed;
    std::size_t stored;
  } cases[] = {
      {"a bad request before a valid one", bad + Post(), {400, 201}, false, 1},
      {"valid, bad, valid", Post() + bad + Post(), {201, 400, 201}, false, 2},
      {"thirty small requests in one write", thirty, std::vector<int>(30, 201), false, 30},
      {"Content-Length not a number", raw("Content-Length: 12a\r\n", hidden), {400}, true, 0},
      {"Content-Length negative", raw("Content-Length: -1\r\n", hidden), {400}, true, 0},
      {"Content-Length twice, differing",
       raw("Content-Length: 0\r\nContent-Length: " + QByteArray::number(hidden.size()) + "\r\n", hidden),
       {400},
       true,
       0},
      {"differing Content-Lengths in one field",
       raw("Content-Length: 0, " + QByteArray::number(hidden.size()) + "\r\n", hidden),
       {400},
       true,
       0},
      {"the same Content-Length twice",
       raw("Content-Length: " + length + "\r\nContent-Length: " + length + "\r\n", body),
       {201},
       false,
       1},
      {"Content-Length and chunked",
       raw("Content-Length: 3\r\nTransfer-Encoding: chunked\r\n", "0\r\n\r\n" + hidden),
       {400},
       true,
       0},
      {"a transfer coding not understood", raw("Transfer-Encoding: gzip\r\n", hidden), {501}, true, 0},
      {"a chunked body", raw("Transfer-Encoding: chunked\r\n", chunked_body), {201}, false, 1},
      {"a field folded over two lines", raw("X-Folded: a\r\n b\r\nContent-Length: 0\r\n", {}), {400}, true, 0},
      {"HTTP/1.1 without Host", "GET /health HTTP/1.1\r\n\r\n", {400}, true, 0},
      {"HTTP/2.0 in the request line",
       "POST / HTTP/2.0\r\nHost: x\r\nContent-Length: " + length + "\r\n\r\n" + body,
       {505},
       true,
       0},
      {"Connection: close", Post("Connection: close\r\n") + Post(), {201}, true, 1},
      {"HTTP/1.0", http10(Body(), {}) + Post(), {201}, true, 1},
      {"HTTP/1.0 with keep-alive", http10(Body(), "Connection: keep-alive\r\n") + Post(), {201, 201}, false, 2},
      {"a TLS hello on the plain port", QByteArray::fromHex("160301020001000200fc0303"), {400}, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = kept_.Kept().size();
    const auto [statuses, after] = Serving([&] {
      RawClient client(port_);
      client.Send(c.bytes);
      std::vector<int> read;
      for (std::size_t i = 0; i < c.statuses.size(); ++i) read.push_back(client.Read().status);
      // Closed, or still serving after the answers.
      const bool closed = c.closed ? client.ClosedWithin(10s)
                                   : !(client.Send("GET /health HTTP/1.1\r\nHost: x\r\n\r\n") && client.Read().status == 200);
      return std::make_pair(read, closed);
    });
    EXPECT_EQ(statuses, c.statuses);
    EXPECT_EQ(after, c.closed);
    EXPECT_EQ(kept_.Kept().size() - before, c.stored);
  }
}

// A client that asks before it sends the body is told to go on.
TEST_F(HttpFramingTest, AnswersExpectContinue) {
  Start();
  const QByteArray body = Body();
  const auto [interim, answer] = Serving([&] {
    RawClient client(port_);
    client.Send(
        "POST / HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Type: application/x-www-form-urlencoded\r\n"
        "Content-Length: " +
        QByteArray::number(body.size()) + "\r\n\r\n");
    const int first = client.Read().status;
    client.Send(body);
    return std::make_pair(first, client.Read().status);
  });
  EXPECT_EQ(interim, 100);
  EXPECT_EQ(answer, 201);
  EXPECT_EQ(kept_.Kept().size(), 1u);
}

// Routes of other parts on the same server: whole answers (HEAD without the body), 405 for a
// method a path does not take, and a stream written bit by bit that ends when the client leaves
// or the server stops, the answers behind it written after its end.
TEST_F(HttpFramingTest, ServesRoutesAndStreams) {
  Start();
  server_->AddRoute("GET", QStringLiteral("/"),
                    [](const HttpRequest&, HttpResponder responder) { responder.Send(200, "page", "text/html"); });
  server_->AddRoute("GET", QStringLiteral("/assets/*"), [](const HttpRequest& request, HttpResponder responder) {
    responder.Send(200, request.url.path().toUtf8(), "text/plain");
  });
  std::vector<HttpResponder> streams;
  int closed = 0;
  bool wrote_after_close = false;
  const auto events = [&](const HttpRequest&, HttpResponder responder) {
    responder.Start(200, "text/event-stream", {{"Cache-Control", "no-store"}});
    responder.Write("data: hello\n\n");
    // A route may still write when told of the end: nothing is written, nothing breaks.
    responder.OnClosed([&, i = streams.size()] {
      ++closed;
      wrote_after_close = wrote_after_close || streams.at(i).Write("data: late\n\n");
    });
    streams.push_back(std::move(responder));
  };
  server_->AddRoute("GET", QStringLiteral("/events"), events);
  const struct {
    const char* name;
    QByteArray request;
    int status;
    QByteArray body;
  } cases[] = {
      {"GET of a route", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", 200, "page"},
      {"a path below a route", "GET /assets/app.js HTTP/1.1\r\nHost: x\r\n\r\n", 200, "/assets/app.js"},
      {"a method the route does not take", "DELETE /events HTTP/1.1\r\nHost: x\r\n\r\n", 405,
       "method: /events takes GET, HEAD\n"},
      {"a submission beside a route", Post(), 201, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HttpAnswer answer = Serving([&] { return Exchange(port_, c.request); });
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.body, c.body);
  }
  // HEAD: the head alone, so that the next answer follows it at once.
  const auto [head, next] = Serving([&] {
    RawClient client(port_);
    client.Send("HEAD / HTTP/1.1\r\nHost: x\r\n\r\nGET /health HTTP/1.1\r\nHost: x\r\n\r\n");
    const QByteArray read = client.ReadUntil("\r\n\r\n");
    return std::make_pair(read, client.Read().status);
  });
  EXPECT_TRUE(head.startsWith("HTTP/1.1 200 OK\r\n")) << head.toStdString();
  EXPECT_TRUE(head.contains("Content-Length: 4\r\n")) << head.toStdString();
  EXPECT_EQ(next, 200);

  // The client leaves: the route hears of it and writes no more.
  auto viewer = std::make_unique<RawClient>(port_);
  const QByteArray first = Serving([&] {
    viewer->Send("GET /events HTTP/1.1\r\nHost: x\r\n\r\n");
    return viewer->ReadUntil("data: hello\n\n");
  });
  EXPECT_TRUE(first.contains("Content-Type: text/event-stream")) << first.toStdString();
  EXPECT_TRUE(first.contains("Transfer-Encoding: chunked")) << first.toStdString();
  viewer.reset();
  ASSERT_TRUE(ServeUntil([&] { return closed == 1; }));
  EXPECT_FALSE(streams.at(0).Write("data: lost\n\n"));

  // The server stops: the stream ends whole, then the request behind it is answered.
  RawClient stays(port_);
  const QByteArray second = Serving([&] {
    stays.Send("GET /events HTTP/1.1\r\nHost: x\r\n\r\nGET /health HTTP/1.1\r\nHost: x\r\n\r\n");
    return stays.ReadUntil("data: hello\n\n");
  });
  ASSERT_FALSE(second.isEmpty());
  ASSERT_TRUE(streams.at(1).Write("data: more\n\n"));
  EXPECT_FALSE(Serving([&] { return stays.ReadUntil("data: more\n\n"); }).isEmpty());
  bool stopped = false;
  server_->Stop([&] { stopped = true; });
  const auto [end, health] = Serving([&] {
    const QByteArray tail = stays.ReadUntil("0\r\n\r\n");
    return std::make_pair(tail, stays.Read().status);
  });
  EXPECT_EQ(end, QByteArray("\r\n0\r\n\r\n"));  // the end of the last chunk, the last chunk
  EXPECT_EQ(health, 200);
  EXPECT_EQ(closed, 2);
  EXPECT_TRUE(ServeUntil([&] { return stopped; }));

  // A stream still open when the server goes.
  server_.reset();
  Start();
  server_->AddRoute("GET", QStringLiteral("/events"), events);
  RawClient last(port_);
  ASSERT_FALSE(Serving([&] {
                 last.Send("GET /events HTTP/1.1\r\nHost: x\r\n\r\n");
                 return last.ReadUntil("data: hello\n\n");
               }).isEmpty());
  server_.reset();
  EXPECT_EQ(closed, 3);
  EXPECT_FALSE(wrote_after_close);
}

}  // namespace
}  // namespace qib2::servetest
