#include "serve/guarded_tcp_server.h"

#include <QSslSocket>
#include <QTimer>

#include <unistd.h>

namespace qib2 {

GuardedTcpServer::GuardedTcpServer(const ServeLimits& limits, std::optional<QSslConfiguration> tls, HttpConnection::Hooks hooks)
    : limits_(limits), tls_(std::move(tls)), hooks_(std::move(hooks)) {
  // Every connection says here when it goes.
  const auto closed = hooks_.closed;
  hooks_.closed = [this, closed](HttpConnection* connection) {
    connections_.remove(connection);
    if (closed) closed(connection);
  };
  // Qt's default queue of 50 unaccepted connections drops the rest of a burst of stations'
  // connections, which then wait a second or more to try again.
  setListenBacklogSize(1024);
}

GuardedTcpServer::~GuardedTcpServer() {
  // The sockets and their connections go with this object's children, after its members.
  for (HttpConnection* connection : std::as_const(connections_)) connection->Detach();
}

void GuardedTcpServer::incomingConnection(qintptr descriptor) {
  if (Open() >= limits_.max_connections) {
    TurnAway(descriptor);
    return;
  }
  QTcpSocket* socket = tls_ ? new QSslSocket(this) : new QTcpSocket(this);
  if (!socket->setSocketDescriptor(descriptor)) {
    delete socket;
    ::close(static_cast<int>(descriptor));
    return;
  }
  // The connection's idle time bounds a TLS handshake too: a client that connects and never says
  // hello is closed like one that never sends a request.
  connections_.insert(new HttpConnection(socket, limits_, hooks_));
  if (auto* tls_socket = qobject_cast<QSslSocket*>(socket)) {
    tls_socket->setSslConfiguration(*tls_);
    connect(tls_socket, &QSslSocket::sslErrors, tls_socket, [tls_socket](const QList<QSslError>&) { tls_socket->abort(); });
    tls_socket->startServerEncryption();
  }
}

void GuardedTcpServer::TurnAway(qintptr descriptor) {
  auto* socket = new QTcpSocket(this);
  if (!socket->setSocketDescriptor(descriptor)) {
    delete socket;
    ::close(static_cast<int>(descriptor));
    return;
  }
  const QHostAddress peer = socket->peerAddress();
  if (hooks_.rejected) {
    hooks_.rejected(peer, 503, QStringLiteral("connections: more than %1 open").arg(limits_.max_connections));
  }
  // A TLS client would read the answer as a broken handshake: it gets the close alone.
  if (!tls_)
    socket->write(
        ClosingAnswer(503, QStringLiteral("connections: too many open, try again later"), QByteArrayLiteral("Retry-After: 5")));
  connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
  socket->disconnectFromHost();
  QTimer::singleShot(2000, socket, [socket] { socket->abort(); });
}

void GuardedTcpServer::CloseAllWhenIdle() {
  const auto connections = connections_.values();
  for (HttpConnection* connection : connections) connection->CloseWhenIdle();
}

void GuardedTcpServer::AbortAll() {
  const auto connections = connections_.values();
  for (HttpConnection* connection : connections) connection->Abort();
}

}  // namespace qib2
