#pragma once
// The server's side of one HTTP/1.1 connection (plain or TLS): reads requests off the socket,
// hands each whole one to `Hooks::request` in the order they came, and writes their answers in
// that same order, whenever each handler gives its own (pipelining). It holds the server's limits
// for every request: header bytes and lines (431), body (413), the time a request may take from
// its first byte to its last (408) and the time a connection may sit idle (closed). A request
// that cannot be framed is answered with its status after the answers before it, and the
// connection closes: nothing after it is read as a request.
//
// HttpResponder is the handle through which a handler answers its request, once:
//   Send(status, body, type, headers)   a whole answer (Content-Length; no body to a HEAD);
//   Start(status, type, headers)        an answer written bit by bit (Server-Sent Events:
//   Write(bytes) ... End()              "text/event-stream"), chunked to HTTP/1.1 clients,
//                                       ended by closing to HTTP/1.0 ones.
// A stream lasts until End(), the responder's destruction, the client leaving or the server
// stopping; OnClosed tells the handler of the last two. A responder dropped without an answer
// answers 500. Answers behind an open stream on the same connection wait for its end. Everything
// runs on the thread of the socket; a responder may outlive its connection (then it writes
// nothing).

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "serve/http_request.h"
#include "serve/serve_limits.h"

namespace qib2 {

class HttpConnection;

class HttpResponder {
 public:
  HttpResponder() = default;
  HttpResponder(HttpConnection* connection, std::uint64_t id) : connection_(connection), id_(id) {}
  ~HttpResponder();
  HttpResponder(HttpResponder&& other) noexcept;
  HttpResponder& operator=(HttpResponder&& other) noexcept;
  HttpResponder(const HttpResponder&) = delete;
  HttpResponder& operator=(const HttpResponder&) = delete;

  void Send(int status, const QByteArray& body = {}, const QByteArray& content_type = {}, const HttpHeaders& headers = {});
  void Start(int status, const QByteArray& content_type, const HttpHeaders& headers = {});
  // False once the client is gone or the stream ended: the handler stops writing.
  bool Write(const QByteArray& bytes);
  void End();
  // The client is there and this answer is not ended.
  bool Open() const;
  // Bytes written to this connection that the client has not taken yet: a stream's handler may
  // end a viewer that falls far behind.
  qint64 Unsent() const;
  // Runs once when the client goes or the server stops, while the answer is still open; the
  // stream has ended then, and Write returns false.
  void OnClosed(std::function<void()> closed);

 private:
  void Release();
  QPointer<HttpConnection> connection_;
  std::uint64_t id_ = 0;
  bool answered_ = false;
  bool streaming_ = false;
};

class HttpConnection : public QObject {
 public:
  struct Hooks {
    // A whole request: answer it through the responder, now or later.
    std::function<void(HttpRequest request, HttpResponder responder)> request;
    // A request turned away here (a limit, or not HTTP): its status and why, for count and log.
    std::function<void(const QHostAddress& peer, int status, const QString& reason)> rejected;
    // The connection is gone (called from the destructor).
    std::function<void(HttpConnection*)> closed;
  };

  // Becomes a child of `socket`, which it deletes once the connection is over.
  HttpConnection(QTcpSocket* socket, const ServeLimits& limits, Hooks hooks);
  ~HttpConnection() override;
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  // Reads no new request, ends open streams, and closes once the answers due are written.
  void CloseWhenIdle();
  // Ends the connection now.
  void Abort();
  // The hooks' owner is going: nothing is reported any more.
  void Detach() { hooks_ = {}; }

  // Answers `status` with `reason` after the answers due, reads nothing more and closes.
  void Reject(int status, const QString& reason, const QByteArray& extra_header = {});

  QTcpSocket* Socket() const { return socket_; }
  const QHostAddress& Peer() const { return peer_; }
  // Requests received whole whose answers are not written yet.
  int Awaiting() const { return static_cast<int>(answers_.size()); }

 private:
  friend class HttpResponder;
  struct Answer {
    std::uint64_t id = 0;
    bool head = false;       // a HEAD request: no body
    bool keep_alive = true;  // the client keeps the connection after this answer
    bool http11 = true;
    bool chunked = false;  // a stream to an HTTP/1.1 client
    bool streaming = false;
    bool done = false;
    QByteArray out;  // written when this answer is the first due
    std::function<void()> closed;
  };
  Answer* Find(std::uint64_t id);
  void Compose(std::uint64_t id, int status, const QByteArray& body, const QByteArray& type, const HttpHeaders& headers);
  void StartStream(std::uint64_t id, int status, const QByteArray& type, const HttpHeaders& headers);
  bool WriteStream(std::uint64_t id, const QByteArray& bytes);
  void EndStream(std::uint64_t id);
  void Dropped(std::uint64_t id);
  bool Open(std::uint64_t id) const;
  void SetClosed(std::uint64_t id, std::function<void()> closed);

  void ReadSocket();
  void ParseBuffer();
  void Flush();
  void Idle();
  std::vector<std::function<void()>> TakeClosed();
  void TellStreamsClosed();
  void CloseQuietly();
  void HalfClose();
  void Disconnected();

  QTcpSocket* socket_;
  const ServeLimits& limits_;
  Hooks hooks_;
  QHostAddress peer_;
  quint16 peer_port_ = 0;
  QByteArray buffer_;           // read, not yet a whole request
  std::deque<Answer> answers_;  // one per request received whole, in order
  std::uint64_t next_id_ = 1;
  QTimer request_timer_;  // a request's first byte to its last
  QTimer idle_timer_;     // no request under way or answer due
  QTimer linger_timer_;   // after the last answer: the client reads it, then it ends
  bool in_request_ = false;
  bool continued_ = false;  // "100 Continue" sent for the request under way
  bool closing_ = false;    // no new request
  bool finished_ = false;   // the last answer is decided: read nothing more
  bool gone_ = false;
};

// The whole answer the connection and the connection limit write themselves: status line, a
// plain text reason, Connection: close.
QByteArray ClosingAnswer(int status, const QString& reason, const QByteArray& extra_header = {});
// The reason phrase of `status`.
QByteArray StatusText(int status);

}  // namespace qib2
