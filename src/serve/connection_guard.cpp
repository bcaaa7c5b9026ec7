#include "serve/connection_guard.h"

#include <QSslSocket>
#include <QtGlobal>

#include <sys/socket.h>

namespace qib2 {
namespace {

// Long enough for a client to read the answer to a request it is still sending; short enough
// that one sending forever is not fed for long.
constexpr int kLingerMs = 2000;

QByteArray StatusText(int status) {
  switch (status) {
    case 408: return QByteArrayLiteral("Request Timeout");
    case 413: return QByteArrayLiteral("Content Too Large");
    case 431: return QByteArrayLiteral("Request Header Fields Too Large");
    case 503: return QByteArrayLiteral("Service Unavailable");
    default: return QByteArrayLiteral("Error");
  }
}

}  // namespace

QByteArray ClosingAnswer(int status, const QString& reason, const QByteArray& extra_header) {
  const QByteArray body = reason.toUtf8() + '\n';
  QByteArray answer = "HTTP/1.1 " + QByteArray::number(status) + ' ' + StatusText(status) +
                      "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\nConnection: close\r\n";
  if (!extra_header.isEmpty()) answer += extra_header + "\r\n";
  return answer + "\r\n" + body;
}

ConnectionGuard::ConnectionGuard(QTcpSocket* socket, const ServeLimits& limits, Hooks hooks)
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
  connect(socket_, &QIODevice::readyRead, this, [this] { BeforeQt(); });
  // Whole requests wait in Qt's buffer until they are parsed; more than a request's limits never
  // needs to.
  socket_->setReadBufferSize(2 * (limits_.max_header_bytes + limits_.max_body_bytes) + 64 * 1024);
  idle_timer_.start(limits_.idle_timeout);
}

ConnectionGuard::~ConnectionGuard() {
  if (hooks_.closed) hooks_.closed(this);
}

void ConnectionGuard::FollowQt() {
  connect(socket_, &QIODevice::readyRead, this, [this] { AfterQt(); });
}

void ConnectionGuard::BeforeQt() {
  if (rejecting_) {
    Drain();
    return;
  }
  const qint64 available = socket_->bytesAvailable();
  const qint64 fresh = available - left_unread_;
  left_unread_ = available;
  if (fresh <= 0) return;
  const QByteArray bytes = socket_->peek(available);
  Scan(bytes.constData() + (bytes.size() - fresh), fresh);
}

void ConnectionGuard::AfterQt() {
  if (!rejecting_) left_unread_ = socket_->bytesAvailable();
}

void ConnectionGuard::Scan(const char* bytes, qint64 count) {
  if (!in_request_) {
    in_request_ = true;
    idle_timer_.stop();
    request_timer_.start(limits_.request_timeout);
  }
  qint64 at = 0;
  while (!header_done_ && at < count) {
    const auto byte = static_cast<unsigned char>(bytes[at++]);
    ++header_bytes_;
    tail_ = (tail_ << 8) | byte;
    if (byte == '\n') {
      ++header_lines_;
      // "\r\n\r\n", or the bare "\n\n" some clients send.
      if (tail_ == 0x0D0A0D0Au || (tail_ & 0xFFFFu) == 0x0A0Au) header_done_ = true;
    }
    // The request line is a line too, and the blank line that ends the headers.
    if (header_bytes_ > limits_.max_header_bytes || header_lines_ > limits_.max_header_lines + 2) {
      Reject(431, QStringLiteral("headers: more than %1 bytes or %2 lines")
                      .arg(limits_.max_header_bytes)
                      .arg(limits_.max_header_lines));
      return;
    }
  }
  body_bytes_ += count - at;
  if (body_bytes_ > limits_.max_body_bytes) {
    Reject(413, QStringLiteral("body: more than %1 bytes").arg(limits_.max_body_bytes));
  }
}

void ConnectionGuard::RequestComplete() {
  in_request_ = false;
  header_done_ = false;
  header_bytes_ = 0;
  header_lines_ = 0;
  body_bytes_ = 0;
  tail_ = 0;
  request_timer_.stop();
  idle_timer_.stop();
  ++awaiting_;
}

void ConnectionGuard::Answered() {
  if (awaiting_ > 0) --awaiting_;
  Idle();
}

void ConnectionGuard::Idle() {
  if (awaiting_ > 0 || in_request_ || rejecting_) return;
  if (closing_) {
    // Not at once: the answer just written may still have its responder, and Qt 6.8 deletes a
    // connection that is closing when the responder goes, with the answer still unwritten.
    QTimer::singleShot(0, this, [this] {
      if (awaiting_ == 0 && !in_request_ && !rejecting_) CloseQuietly();
    });
  } else {
    idle_timer_.start(limits_.idle_timeout);
  }
}

void ConnectionGuard::CloseWhenIdle() {
  closing_ = true;
  Idle();
}

void ConnectionGuard::CloseQuietly() {
  request_timer_.stop();
  idle_timer_.stop();
  socket_->disconnectFromHost();
  linger_timer_.start(kLingerMs);
}

void ConnectionGuard::Reject(int status, const QString& reason, const QByteArray& extra_header) {
  if (rejecting_) return;
  rejecting_ = true;
  request_timer_.stop();
  idle_timer_.stop();
  if (hooks_.rejected) hooks_.rejected(peer_, status, reason);
  // Qt reads nothing more of this connection: what follows is discarded unparsed.
  QObject::disconnect(socket_, &QIODevice::readyRead, nullptr, nullptr);
  connect(socket_, &QIODevice::readyRead, this, [this] { Drain(); });
  if (socket_->isTransactionStarted()) socket_->rollbackTransaction();
  Drain();
  socket_->write(ClosingAnswer(status, reason, extra_header));
  connect(socket_, &QIODevice::bytesWritten, this, [this] {
    if (socket_->bytesToWrite() == 0) HalfClose();
  });
  connect(socket_, &QAbstractSocket::disconnected, this, [this] { Abort(); });
  socket_->flush();
  if (socket_->bytesToWrite() == 0) HalfClose();
  linger_timer_.start(kLingerMs);
}

void ConnectionGuard::Drain() {
  // Whatever the client still sends is read and dropped, so that closing does not reset the
  // connection before the client has read the answer.
  socket_->skip(socket_->bytesAvailable());
}

void ConnectionGuard::HalfClose() {
  if (qobject_cast<QSslSocket*>(socket_) != nullptr) {
    socket_->disconnectFromHost();
  } else if (socket_->state() == QAbstractSocket::ConnectedState) {
    ::shutdown(static_cast<int>(socket_->socketDescriptor()), SHUT_WR);
  }
}

void ConnectionGuard::Abort() {
  request_timer_.stop();
  idle_timer_.stop();
  linger_timer_.stop();
  socket_->abort();
#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
  // Qt 6.4 drops its own hold on a socket whose request it could not parse, and with it the
  // deletion at disconnection; a second deleteLater is harmless.
  socket_->deleteLater();
#endif
}

}  // namespace qib2
