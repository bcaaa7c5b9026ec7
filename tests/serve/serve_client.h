#pragma once
// The client side of the collection server's tests: blocking sockets to 127.0.0.1 that write
// requests byte for byte as the test wants them (whole, in pieces, slowly, never finished) and
// read the answer, run on a thread of their own while the test's thread runs the server.

#include <QByteArray>
#include <QtGlobal>
#include <chrono>
#include <map>
#include <optional>
#include <string>

namespace qib2::servetest {

// A port on 127.0.0.1 that was free a moment ago: for a server started as a separate program.
quint16 FreePort();

struct HttpAnswer {
  int status = 0;                            // 0: no answer came
  std::map<QByteArray, QByteArray> headers;  // names in lower case
  QByteArray body;
};

class RawClient {
 public:
  explicit RawClient(quint16 port);
  ~RawClient();
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool Connected() const { return fd_ >= 0; }
  // False once the server has closed or reset the connection.
  bool Send(const QByteArray& bytes);
  // Says it sends nothing more (a FIN) while it can still read.
  void ShutdownWrite();
  // The next answer on this connection, or status 0 when none came within `timeout`.
  HttpAnswer Read(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // What arrives up to and with `marker` (a stream's next event), or empty when it does not
  // within `timeout`.
  QByteArray ReadUntil(const QByteArray& marker, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Everything up to the server's close (an answer without a length), or what came within `timeout`.
  QByteArray ReadToEnd(std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // True when the server closes the connection within `timeout` (end of stream or reset).
  bool ClosedWithin(std::chrono::milliseconds timeout);

 private:
  int fd_ = -1;
  QByteArray buffer_;
};

// A POST of `body` to `path` with the headers the test adds ("Name: value\r\n" each).
QByteArray PostRequest(const QByteArray& body, const QByteArray& path = "/", const QByteArray& extra_headers = {});
// One request, one answer, on a connection of its own.
HttpAnswer Exchange(quint16 port, const QByteArray& request);

}  // namespace qib2::servetest
