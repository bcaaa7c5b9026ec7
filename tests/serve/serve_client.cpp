/*
 * Talks HTTP to a server on the loopback address over a blocking POSIX socket, and builds the form
 * posts to send. Whatever is received goes through one buffer, and each read takes only its own
 * part off the front. Answers to requests sent back to back can therefore be read one after
 * another, by different methods.
 */
#include "serve/serve_client.h"

#include <utility>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <cerrno>

namespace qib2::servetest {

// Port 0 lets the system choose. The probe stops listening on return, so the number is free but
// not reserved.
quint16 FreePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

RawClient::RawClient(quint16 port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd_);
    // Keeps the destructor from closing the descriptor a second time.
    fd_ = -1;
  }
}

RawClient::~RawClient() {
  if (fd_ >= 0) ::close(fd_);
}

bool RawClient::Send(const QByteArray& bytes) {
  qsizetype sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would end
    // the test process. One call may take only part of the bytes, hence the loop.
    const ssize_t n = ::send(fd_, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += n;
  }
  return true;
}

void RawClient::ShutdownWrite() { ::shutdown(fd_, SHUT_WR); }

namespace {

// Reads what is there within `timeout` into `buffer`; false at the end of the stream or an error.
bool ReadSome(int fd, QByteArray& buffer, std::chrono::milliseconds timeout) {
  pollfd p{fd, POLLIN, 0};
  // A quiet interval counts as still open, so true does not mean that bytes came; callers keep
  // their own deadline.
  if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return true;
  char chunk[16384];
  const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
  if (n <= 0) return false;
  buffer.append(chunk, n);
  return true;
}

}  // namespace

// Takes one answer: the head up to its blank line, then as many bytes as Content-Length says.
// Without a complete head in time it returns a default answer and leaves the buffer as it was.
HttpAnswer RawClient::Read(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const auto left = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  };
  qsizetype end = -1;
  bool open = true;
  while ((end = buffer_.indexOf("\r\n\r\n")) < 0 && open && left().count() > 0) {
    open = ReadSome(fd_, buffer_, std::min(left(), std::chrono::milliseconds(100)));
  }
  if (end < 0) return {};
  HttpAnswer answer;
  const QList<QByteArray> lines = buffer_.left(end).split('\n');
  const QList<QByteArray> status_line = lines.front().trimmed().split(' ');
  if (status_line.size() >= 2) answer.status = status_line[1].toInt();
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const qsizetype colon = lines[i].indexOf(':');
    // Names are lowercased so that the lookup below works however the server spells them; a
    // repeated field keeps its last value.
    if (colon > 0) answer.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
  }
  buffer_.remove(0, end + 4);
  // Without the field the body is empty, and chunked data stays in the buffer for ReadUntil.
  const qsizetype length = answer.headers.count("content-length") != 0 ? answer.headers["content-length"].toLongLong() : 0;
  while (buffer_.size() < length && open && left().count() > 0) {
    open = ReadSome(fd_, buffer_, std::min(left(), std::chrono::milliseconds(100)));
  }
  answer.body = buffer_.left(length);
  // Removes what was really taken, which is less than the stated length if the stream ended early.
  buffer_.remove(0, answer.body.size());
  return answer;
}

// Returns everything up to and including the marker, or nothing, with the buffer kept, if it does
// not come.
QByteArray RawClient::ReadUntil(const QByteArray& marker, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  qsizetype end = -1;
  bool open = true;
  while ((end = buffer_.indexOf(marker)) < 0 && open && std::chrono::steady_clock::now() < deadline) {
    open = ReadSome(fd_, buffer_, std::chrono::milliseconds(50));
  }
  if (end < 0) return {};
  const QByteArray read = buffer_.left(end + marker.size());
  buffer_.remove(0, read.size());
  return read;
}

QByteArray RawClient::ReadToEnd(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline && ReadSome(fd_, buffer_, std::chrono::milliseconds(50))) {}
  return std::exchange(buffer_, {});
}

bool RawClient::ClosedWithin(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    // Bytes that arrive while waiting are kept in the buffer and do not count as a close.
    if (!ReadSome(fd_, buffer_, std::chrono::milliseconds(50))) return true;
  }
  return false;
}

// Each extra header must end in its own CRLF, since Content-Length follows directly.
QByteArray PostRequest(const QByteArray& body, const QByteArray& path, const QByteArray& extra_headers) {
  return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n" + extra_headers +
         "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

HttpAnswer Exchange(quint16 port, const QByteArray& request) {
  RawClient client(port);
  if (!client.Connected() || !client.Send(request)) return {};
  return client.Read();
}

}  // namespace qib2::servetest
