#pragma once
// Watches one client connection for the server's limits while Qt HTTP Server reads its requests.
// Qt's parser keeps reading a request for as long as the client sends it and keeps a slow client's
// socket forever, so the guard sees every byte first (its readyRead slot runs before Qt's): it
// counts the request line and headers up to the blank line that ends them and the body after
// them, times each request from its first byte and each pause between requests, and answers a
// client over a limit itself, reading no further: 431, 413, 408. It finds no field and makes no
// request out of the bytes; that is Qt's.

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>
#include <cstdint>
#include <functional>

#include "serve/serve_limits.h"

namespace qib2 {

class ConnectionGuard : public QObject {
 public:
  struct Hooks {
    // A request turned away by a limit: its status and why, for the count and the log.
    std::function<void(const QHostAddress& peer, int status, const QString& reason)> rejected;
    // The connection is gone (called from the destructor).
    std::function<void(ConnectionGuard*)> closed;
  };

  // Becomes a child of `socket`: it lives as long as the connection does. Make it before Qt
  // connects to the socket so that its slot runs first.
  ConnectionGuard(QTcpSocket* socket, const ServeLimits& limits, Hooks hooks);
  ~ConnectionGuard() override;
  ConnectionGuard(const ConnectionGuard&) = delete;
  ConnectionGuard& operator=(const ConnectionGuard&) = delete;

  // Connects the slot that runs after Qt's: it notes what Qt left unread, so that bytes are
  // counted once. Call once Qt has taken the socket.
  void FollowQt();
  // Qt made a whole request of what arrived: no byte is pending now, and its answer is due.
  void RequestComplete();
  // A request's answer is written.
  void Answered();
  // Closes the connection as soon as no request is under way or waiting for its answer.
  void CloseWhenIdle();

  // The hooks' owner is going: nothing is reported any more.
  void Detach() { hooks_ = {}; }

  // Answers `status` with `reason` in plain text, reads nothing more and closes.
  void Reject(int status, const QString& reason, const QByteArray& extra_header = {});

  QTcpSocket* Socket() const { return socket_; }
  const QHostAddress& Peer() const { return peer_; }
  quint16 PeerPort() const { return peer_port_; }
  bool Rejecting() const { return rejecting_; }
  // Requests received whole whose answers are not written yet.
  int Awaiting() const { return awaiting_; }

 private:
  void BeforeQt();
  void AfterQt();
  void Scan(const char* bytes, qint64 count);
  void Idle();
  void CloseQuietly();
  void Drain();
  void HalfClose();
  void Abort();

  QTcpSocket* socket_;
  const ServeLimits& limits_;
  Hooks hooks_;
  QHostAddress peer_;
  quint16 peer_port_ = 0;
  QTimer request_timer_;  // a request's first byte to its last
  QTimer idle_timer_;     // no request under way
  QTimer linger_timer_;   // after a rejection: the client reads the answer, then it ends
  qint64 left_unread_ = 0;
  bool in_request_ = false;
  bool header_done_ = false;
  std::int64_t header_bytes_ = 0;
  int header_lines_ = 0;
  std::int64_t body_bytes_ = 0;
  std::uint32_t tail_ = 0;  // the last bytes seen, for the blank line that ends the headers
  int awaiting_ = 0;        // requests whose answers are not written yet
  bool closing_ = false;
  bool rejecting_ = false;
};

// The whole answer the guard and the connection limit write themselves: status line, a plain
// text reason, Connection: close.
QByteArray ClosingAnswer(int status, const QString& reason, const QByteArray& extra_header = {});

}  // namespace qib2
