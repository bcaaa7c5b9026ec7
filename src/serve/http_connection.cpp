/*
 * Reads requests from one socket and writes their answers in the order the requests came, whatever
 * order the routes finish in. ReadSocket fills buffer_, ParseBuffer cuts requests from it and
 * queues an Answer for each, and the route gets an HttpResponder that finds its Answer again by
 * id. Flush writes from the front of that queue alone. Three flags steer the end: closing_ lets a
 * request already begun finish and then closes, finished_ stops the reading of further requests,
 * and gone_ forbids touching the socket. Separate timers bound the idle wait, the arrival of a
 * request and the closing.
 */
#include "serve/http_connection.h"

#include <QDateTime>
#include <QLocale>
#include <QSslSocket>
#include <utility>
#include <vector>

#include <sys/socket.h>

namespace qib2 {
namespace {

// Long enough for a client to read the last answer; short enough that one sending forever is not
// fed for long.
constexpr int kLingerMs = 2000;
// Requests read ahead of their answers; beyond, the connection reads on once answers are written
// (the socket's buffer and TCP hold the client back meanwhile).
constexpr int kMostAwaiting = 64;

QByteArray HttpDate() {
  // The C locale keeps day and month names English, as an HTTP date requires, whatever the
  // system's language.
  return QLocale::c().toString(QDateTime::currentDateTimeUtc(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'")).toLatin1();
}

}  // namespace

QByteArray StatusText(int status) {
  switch (status) {
    case 100: return QByteArrayLiteral("Continue");
    case 200: return QByteArrayLiteral("OK");
    case 201: return QByteArrayLiteral("Created");
    case 204: return QByteArrayLiteral("No Content");
    case 304: return QByteArrayLiteral("Not Modified");
    case 400: return QByteArrayLiteral("Bad Request");
    case 401: return QByteArrayLiteral("Unauthorized");
    case 403: return QByteArrayLiteral("Forbidden");
    case 404: return QByteArrayLiteral("Not Found");
    case 405: return QByteArrayLiteral("Method Not Allowed");
    case 408: return QByteArrayLiteral("Request Timeout");
    case 413: return QByteArrayLiteral("Content Too Large");
    case 429: return QByteArrayLiteral("Too Many Requests");
    case 431: return QByteArrayLiteral("Request Header Fields Too Large");
    case 500: return QByteArrayLiteral("Internal Server Error");
    case 501: return QByteArrayLiteral("Not Implemented");
    case 503: return QByteArrayLiteral("Service Unavailable");
    case 505: return QByteArrayLiteral("HTTP Version Not Supported");
    default: return QByteArrayLiteral("Error");
  }
}

// Builds a whole answer without needing a connection, so a socket that is turned away can be given
// one too. `extra_header` is a single header line without its line end. The length counts UTF-8
// bytes and the newline: the reason "busy" gives 5.
QByteArray ClosingAnswer(int status, const QString& reason, const QByteArray& extra_header) {
  const QByteArray body = reason.toUtf8() + '\n';
  QByteArray answer = "HTTP/1.1 " + QByteArray::number(status) + ' ' + StatusText(status) + "\r\nDate: " + HttpDate() +
                      "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + QByteArray::number(body.size()) +
                      "\r\nConnection: close\r\n";
  if (!extra_header.isEmpty()) answer += extra_header + "\r\n";
  return answer + "\r\n" + body;
}

namespace {

// The status line and the headers every answer starts with, a whole one or a stream.
QByteArray StatusHead(int status, const QByteArray& type, const HttpHeaders& headers) {
  // The blank line that ends the headers is left to the callers, which add their own length,
  // chunking or close header first.
  QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + StatusText(status) + "\r\nDate: " + HttpDate() + "\r\n";
  if (!type.isEmpty()) head += "Content-Type: " + type + "\r\n";
  for (const auto& [name, value] : headers) head += name + ": " + value + "\r\n";
  return head;
}

}  // namespace

// --- HttpResponder

HttpResponder::~HttpResponder() { Release(); }

// The source is left answered and not streaming, so its destructor does not report the request as
// dropped while the new responder still holds it.
HttpResponder::HttpResponder(HttpResponder&& other) noexcept
    : connection_(std::move(other.connection_)),
      id_(std::exchange(other.id_, 0)),
      answered_(std::exchange(other.answered_, true)),
      streaming_(std::exchange(other.streaming_, false)) {
  other.connection_.clear();
}

HttpResponder& HttpResponder::operator=(HttpResponder&& other) noexcept {
  if (this != &other) {
    // The answer held until now is settled first: a request still waiting gets its 500, a running
    // stream its end.
    Release();
    connection_ = std::move(other.connection_);
    other.connection_.clear();
    id_ = std::exchange(other.id_, 0);
    answered_ = std::exchange(other.answered_, true);
    streaming_ = std::exchange(other.streaming_, false);
  }
  return *this;
}

void HttpResponder::Release() {
  // A responder let go without an answer must say so: its Answer would otherwise stay unfinished
  // in the queue and hold back those behind it.
  if (connection_ && (!answered_ || streaming_)) connection_->Dropped(id_);
  connection_.clear();
}

void HttpResponder::Send(int status, const QByteArray& body, const QByteArray& content_type, const HttpHeaders& headers) {
  // The first answer wins; a second Send or a later Start does nothing.
  if (answered_) return;
  answered_ = true;
  if (connection_) connection_->Compose(id_, status, body, content_type, headers);
}

void HttpResponder::Start(int status, const QByteArray& content_type, const HttpHeaders& headers) {
  if (answered_) return;
  answered_ = true;
  streaming_ = true;
  if (connection_) connection_->StartStream(id_, status, content_type, headers);
}

// False tells the route that its stream is over, whether it was ended here or the client has gone.
bool HttpResponder::Write(const QByteArray& bytes) { return streaming_ && connection_ && connection_->WriteStream(id_, bytes); }

void HttpResponder::End() {
  if (!streaming_) return;
  streaming_ = false;
  if (connection_) connection_->EndStream(id_);
}

bool HttpResponder::Open() const { return connection_ && (!answered_ || streaming_) && connection_->Open(id_); }

// Counts what the socket still has to send for the whole connection. Bytes waiting in an Answer
// behind an earlier one are not in it.
qint64 HttpResponder::Unsent() const { return connection_ ? connection_->Socket()->bytesToWrite() : 0; }

void HttpResponder::OnClosed(std::function<void()> closed) {
  if (connection_) connection_->SetClosed(id_, std::move(closed));
}

// --- HttpConnection

HttpConnection::HttpConnection(QTcpSocket* socket, const ServeLimits& limits, Hooks hooks)
    : QObject(socket),
      socket_(socket),
      limits_(limits),
      hooks_(std::move(hooks)),
      peer_(socket->peerAddress()),
      peer_port_(socket->peerPort()) {
  request_timer_.setSingleShot(true);
  idle_timer_.setSingleShot(true);
  linger_timer_.setSingleShot(true);
  connect(&request_timer_, &QTimer::timeout, this, [this] {
    Reject(408, QStringLiteral("request: not received whole within %1 ms").arg(limits_.request_timeout.count()));
  });
  connect(&idle_timer_, &QTimer::timeout, this, [this] { CloseQuietly(); });
  connect(&linger_timer_, &QTimer::timeout, this, [this] { Abort(); });
  connect(socket_, &QIODevice::readyRead, this, [this] { ReadSocket(); });
  connect(socket_, &QAbstractSocket::disconnected, this, [this] { Disconnected(); });
  // One request and its framing is all that is ever held unread.
  socket_->setReadBufferSize(limits_.max_header_bytes + limits_.max_body_bytes + 64 * 1024);
  idle_timer_.start(limits_.idle_timeout);
}

HttpConnection::~HttpConnection() {
  // The socket may be half destroyed already (this is its child): a route told of its stream's
  // end below writes nothing to it.
  gone_ = true;
  finished_ = true;
  // Reaches the routes when the socket is deleted without a disconnect. After Disconnected has
  // run, the callbacks are already taken and none is called twice.
  TellStreamsClosed();
  if (hooks_.closed) hooks_.closed(this);
}

// Null once the answer is written and removed from the queue, which makes late calls from a
// responder harmless. The pointer must not be used after Flush, which may remove the answer.
HttpConnection::Answer* HttpConnection::Find(std::uint64_t id) {
  for (Answer& answer : answers_) {
    if (answer.id == id) return &answer;
  }
  return nullptr;
}

void HttpConnection::ReadSocket() {
  if (finished_ || gone_) {
    // Whatever the client still sends is read and dropped, so that closing does not reset the
    // connection before the client has read the answer.
    socket_->skip(socket_->bytesAvailable());
    return;
  }
  const qint64 room = socket_->readBufferSize() - buffer_.size();
  // Together with `room` this bounds what is held in memory. With 64 requests awaiting answers the
  // bytes stay in the socket, and since readyRead need not fire again for them, Flush schedules
  // the next read.
  if (Awaiting() < kMostAwaiting && room > 0) buffer_ += socket_->read(room);
  ParseBuffer();
}

void HttpConnection::ParseBuffer() {
  while (!finished_ && !gone_ && Awaiting() < kMostAwaiting && !buffer_.isEmpty()) {
    // Once closing, a request already begun is still read to its end, but no new one is started.
    if (closing_ && !in_request_) return;
    HttpParsed parsed = ParseHttpRequest(buffer_, limits_);
    if (parsed.kind == HttpParsed::Kind::kError) {
      Reject(parsed.status, parsed.reason);
      return;
    }
    if (parsed.kind == HttpParsed::Kind::kNeedMore) {
      // The timer starts with a request's first bytes and is not restarted by later pieces, so a
      // client sending a byte at a time still has to be done within request_timeout.
      if (parsed.started && !in_request_) {
        in_request_ = true;
        idle_timer_.stop();
        request_timer_.start(limits_.request_timeout);
      }
      // Asked before a body, and only when no answer is due that it would come before.
      if (parsed.expects_continue && !continued_ && answers_.empty()) {
        continued_ = true;
        socket_->write("HTTP/1.1 100 Continue\r\n\r\n");
      }
      return;
    }
    buffer_.remove(0, parsed.consumed);
    in_request_ = false;
    continued_ = false;
    request_timer_.stop();
    idle_timer_.stop();
    HttpRequest request = std::move(parsed.request);
    request.peer = peer_;
    request.peer_port = peer_port_;
    Answer answer;
    answer.id = next_id_++;
    answer.head = request.method == "HEAD";
    answer.keep_alive = request.KeepAlive();
    answer.http11 = request.minor_version >= 1;
    // A client that closes after this request gets no other one read.
    if (!answer.keep_alive) finished_ = true;
    // Queued before the route is called, because the route may answer within the call and Compose
    // has to find the entry. It may be gone again when the call returns.
    answers_.push_back(std::move(answer));
    if (hooks_.request) hooks_.request(std::move(request), HttpResponder(this, answers_.back().id));
  }
  if (!in_request_ && buffer_.isEmpty()) Idle();
}

void HttpConnection::Compose(std::uint64_t id, int status, const QByteArray& body, const QByteArray& type,
                             const HttpHeaders& headers) {
  Answer* answer = Find(id);
  if (answer == nullptr || answer->done) return;
  QByteArray& out = answer->out;
  out += StatusHead(status, type, headers);
  // 204 and 304 carry no body and so no length. A HEAD request gets the length the body would have
  // had, 5 for "busy" and a newline, but not the body.
  if (status != 204 && status != 304) out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
  // While closing, the header is sent but keep_alive stays as it was: Flush would drop the answers
  // queued behind this one if it were cleared. Idle closes once the queue is empty.
  if (!answer->keep_alive || closing_) out += "Connection: close\r\n";
  out += "\r\n";
  if (!answer->head) out += body;
  answer->done = true;
  Flush();
}

void HttpConnection::StartStream(std::uint64_t id, int status, const QByteArray& type, const HttpHeaders& headers) {
  Answer* answer = Find(id);
  if (answer == nullptr || answer->done) return;
  QByteArray& out = answer->out;
  out += StatusHead(status, type, headers);
  // An HTTP/1.0 client, or one that closes after this request, knows the end of the stream by the
  // connection's end.
  answer->chunked = answer->http11 && answer->keep_alive && !closing_;
  if (answer->chunked) {
    out += "Transfer-Encoding: chunked\r\n";
  } else {
    out += "Connection: close\r\n";
    // Makes Flush close the connection after the stream, which is how this client learns of its
    // end.
    answer->keep_alive = false;
  }
  out += "\r\n";
  // HEAD gets the headers alone, and a closing connection begins no stream. Both are done at once,
  // so later writes return false.
  if (answer->head || closing_) {
    if (answer->chunked && !answer->head) out += "0\r\n\r\n";
    answer->done = true;
  } else {
    answer->streaming = true;
  }
  Flush();
}

bool HttpConnection::WriteStream(std::uint64_t id, const QByteArray& bytes) {
  Answer* answer = Find(id);
  if (answer == nullptr || !answer->streaming || answer->done || gone_) return false;
  // A chunk of length zero would mark the end of a chunked body, so empty writes are left out.
  if (bytes.isEmpty()) return true;
  if (answer->chunked) {
    // Chunk sizes are hexadecimal: 26 bytes go out behind "1a".
    answer->out += QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n";
  } else {
    answer->out += bytes;
  }
  Flush();
  return true;
}

void HttpConnection::EndStream(std::uint64_t id) {
  Answer* answer = Find(id);
  if (answer == nullptr || answer->done) return;
  if (answer->chunked) answer->out += "0\r\n\r\n";
  answer->streaming = false;
  answer->done = true;
  // A route that ends its own stream is not told of that end.
  answer->closed = {};
  Flush();
}

// A stream already has its status line out or queued, so it can only be ended; a request without
// an answer can still be given a 500.
void HttpConnection::Dropped(std::uint64_t id) {
  Answer* answer = Find(id);
  if (answer == nullptr || answer->done) return;
  if (answer->streaming) {
    EndStream(id);
  } else {
    Compose(id, 500, "server: this request got no answer\n", "text/plain; charset=utf-8", {});
  }
}

bool HttpConnection::Open(std::uint64_t id) const {
  if (gone_) return false;
  for (const Answer& answer : answers_) {
    if (answer.id == id) return !answer.done;
  }
  return false;
}

void HttpConnection::SetClosed(std::uint64_t id, std::function<void()> closed) {
  // For an answer that is finished or gone the callback is discarded without being called.
  if (Answer* answer = Find(id); answer != nullptr && !answer->done) answer->closed = std::move(closed);
}

// Writes as far as the first unfinished answer. If request 8 is answered before 7, its bytes wait
// in its own `out` until 7 is done, then both go out in one pass. A stream at the front writes
// each piece as it comes, and answers behind it wait for its end.
void HttpConnection::Flush() {
  if (gone_) return;
  while (!answers_.empty()) {
    Answer& answer = answers_.front();
    if (!answer.out.isEmpty()) socket_->write(answer.out);
    answer.out.clear();
    if (!answer.done) return;
    const bool keep_alive = answer.keep_alive;
    answers_.pop_front();
    if (!keep_alive) {
      finished_ = true;
      // The client was told that this answer is the last, so those queued behind it are discarded.
      answers_.clear();
      request_timer_.stop();
      idle_timer_.stop();
      // The sending side is shut only once the socket has handed over all its bytes. The check
      // below covers a socket that is already empty and would give no further signal.
      connect(socket_, &QIODevice::bytesWritten, this, [this] {
        if (socket_->bytesToWrite() == 0) HalfClose();
      });
      if (socket_->bytesToWrite() == 0) HalfClose();
      linger_timer_.start(kLingerMs);
      return;
    }
  }
  // Room again for requests read ahead.
  if (!buffer_.isEmpty() || socket_->bytesAvailable() > 0) {
    // Goes through the event loop because Flush may be running inside a route called by
    // ParseBuffer; reading directly would enter the parser a second time.
    QTimer::singleShot(0, this, [this] { ReadSocket(); });
  }
  Idle();
}

void HttpConnection::Idle() {
  if (!answers_.empty() || in_request_ || finished_ || gone_) return;
  if (closing_) {
    // Not at once: the answer just written is still on its way out.
    QTimer::singleShot(0, this, [this] {
      // Checked again, since a request may have begun between the scheduling and this call.
      if (answers_.empty() && !in_request_ && !finished_) CloseQuietly();
    });
  } else {
    idle_timer_.start(limits_.idle_timeout);
  }
}

void HttpConnection::CloseWhenIdle() {
  closing_ = true;
  // Ended before their routes hear of it: what they write then goes nowhere.
  std::vector<std::function<void()>> closed = TakeClosed();
  // The ids are collected first because EndStream flushes, which can remove entries from answers_
  // during the loop.
  std::vector<std::uint64_t> streams;
  for (const Answer& answer : answers_) {
    if (answer.streaming && !answer.done) streams.push_back(answer.id);
  }
  for (std::uint64_t id : streams) EndStream(id);
  for (auto& tell : closed) tell();
  // Requests read but not yet parsed are dropped; the bytes of one already begun are kept, so that
  // it can be completed and answered.
  if (!in_request_) buffer_.clear();
  Idle();
}

// Empties each callback as it takes it, so a route hears of the end at most once, whether it comes
// from CloseWhenIdle, Disconnected or the destructor.
std::vector<std::function<void()>> HttpConnection::TakeClosed() {
  std::vector<std::function<void()>> closed;
  for (Answer& answer : answers_) {
    if (answer.closed) closed.push_back(std::exchange(answer.closed, {}));
  }
  return closed;
}

void HttpConnection::TellStreamsClosed() {
  for (auto& tell : TakeClosed()) tell();
}

// The refusal is queued like an answer, so the client first gets those still due for its earlier
// requests. With keep_alive false, Flush closes after it. A connection already finished is not
// refused again.
void HttpConnection::Reject(int status, const QString& reason, const QByteArray& extra_header) {
  if (finished_) return;
  request_timer_.stop();
  idle_timer_.stop();
  in_request_ = false;
  if (hooks_.rejected) hooks_.rejected(peer_, status, reason);
  finished_ = true;
  buffer_.clear();
  socket_->skip(socket_->bytesAvailable());
  Answer answer;
  answer.id = next_id_++;
  answer.keep_alive = false;
  answer.done = true;
  answer.out = ClosingAnswer(status, reason, extra_header);
  answers_.push_back(std::move(answer));
  Flush();
}

void HttpConnection::CloseQuietly() {
  request_timer_.stop();
  idle_timer_.stop();
  finished_ = true;
  socket_->disconnectFromHost();
  // disconnectFromHost can report the disconnect before it returns; Disconnected has then stopped
  // this timer, and it must not be started anew.
  if (!gone_) linger_timer_.start(kLingerMs);
}

// On plain TCP only the sending side is shut: the client can read the answer to its end, while
// ReadSocket drops what it still sends. TLS goes through the socket's own closing, so that its
// protocol is ended as well.
void HttpConnection::HalfClose() {
  if (gone_) return;
  if (qobject_cast<QSslSocket*>(socket_) != nullptr) {
    socket_->disconnectFromHost();
  } else if (socket_->state() == QAbstractSocket::ConnectedState) {
    ::shutdown(static_cast<int>(socket_->socketDescriptor()), SHUT_WR);
  }
}

void HttpConnection::Abort() {
  request_timer_.stop();
  idle_timer_.stop();
  linger_timer_.stop();
  socket_->abort();
  // abort() gives no signal for a socket that was not connected, so the clean-up is called
  // directly; gone_ makes a second run return at once.
  Disconnected();
}

void HttpConnection::Disconnected() {
  if (gone_) return;
  gone_ = true;
  finished_ = true;
  request_timer_.stop();
  idle_timer_.stop();
  linger_timer_.stop();
  // Told after gone_ is set, so whatever a route writes in reply is refused and does not reach the
  // socket.
  TellStreamsClosed();
  // Deferred because this may run inside one of the socket's own signals. The connection is the
  // socket's child and is deleted with it; its destructor then calls hooks_.closed.
  socket_->deleteLater();
}

}  // namespace qib2
