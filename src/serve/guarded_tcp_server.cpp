#include "serve/guarded_tcp_server.h"

#include <QSslSocket>
#include <QTimer>

#include <unistd.h>

namespace qib2 {
namespace {

constexpr char kHandedToQt[] = "qib2_handed_to_qt";

std::pair<QString, quint16> Key(const QHostAddress& peer, quint16 port) { return {peer.toString(), port}; }

}  // namespace

GuardedTcpServer::GuardedTcpServer(const ServeLimits& limits, std::optional<QSslConfiguration> tls,
                                   ConnectionGuard::Hooks hooks)
    : limits_(limits), tls_(std::move(tls)), hooks_(std::move(hooks)) {
  // The guard of every connection says here when the connection goes.
  const auto closed = hooks_.closed;
  hooks_.closed = [this, closed](ConnectionGuard* guard) {
    guards_.remove(Key(guard->Peer(), guard->PeerPort()));
    std::erase(handed_, guard);
    if (closed) closed(guard);
  };
  setMaxPendingConnections(limits_.max_connections);
  // Qt's default queue of 50 unaccepted connections drops the rest of a burst of stations'
  // connections, which then wait a second or more to try again.
  setListenBacklogSize(1024);
}

GuardedTcpServer::~GuardedTcpServer() {
  // The sockets and their guards go with this object's children, after its members.
  for (ConnectionGuard* guard : std::as_const(guards_)) guard->Detach();
}

void GuardedTcpServer::incomingConnection(qintptr descriptor) {
  if (Open() >= limits_.max_connections) {
    TurnAway(descriptor);
    return;
  }
  if (!tls_) {
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
      delete socket;
      ::close(static_cast<int>(descriptor));
      return;
    }
    Admit(socket);
    return;
  }
  auto* socket = new QSslSocket(this);
  if (!socket->setSocketDescriptor(descriptor)) {
    delete socket;
    ::close(static_cast<int>(descriptor));
    return;
  }
  socket->setSslConfiguration(*tls_);
  // The guard's idle time bounds the handshake too: a client that connects and never says hello
  // is closed like one that never sends a request.
  auto* guard = new ConnectionGuard(socket, limits_, hooks_);
  guards_.insert(Key(guard->Peer(), guard->PeerPort()), guard);
  connect(socket, &QSslSocket::encrypted, this, [this, socket, guard] {
    socket->setProperty(kHandedToQt, true);
    addPendingConnection(socket);
    handed_.push_back(guard);
    Q_EMIT newConnection();
  });
  connect(socket, &QAbstractSocket::disconnected, socket, [socket] {
    // Not yet Qt's: a failed handshake is this server's to clean up.
    if (!socket->property(kHandedToQt).toBool()) socket->deleteLater();
  });
  connect(socket, &QSslSocket::sslErrors, socket, [socket](const QList<QSslError>&) { socket->abort(); });
  socket->startServerEncryption();
}

void GuardedTcpServer::Admit(QTcpSocket* socket) {
  auto* guard = new ConnectionGuard(socket, limits_, hooks_);
  guards_.insert(Key(guard->Peer(), guard->PeerPort()), guard);
  handed_.push_back(guard);
  addPendingConnection(socket);
}

void GuardedTcpServer::FollowQt() {
  for (ConnectionGuard* guard : handed_) guard->FollowQt();
  handed_.clear();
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
  if (!tls_) socket->write(ClosingAnswer(503, QStringLiteral("connections: too many open, try again later"),
                                         QByteArrayLiteral("Retry-After: 5")));
  connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
  socket->disconnectFromHost();
  QTimer::singleShot(2000, socket, [socket] { socket->abort(); });
}

ConnectionGuard* GuardedTcpServer::GuardOf(const QHostAddress& peer, quint16 port) const {
  return guards_.value(Key(peer, port), nullptr);
}

void GuardedTcpServer::CloseAllWhenIdle() {
  const auto guards = guards_.values();
  for (ConnectionGuard* guard : guards) guard->CloseWhenIdle();
}

void GuardedTcpServer::AbortAll() {
  const auto guards = guards_.values();
  for (ConnectionGuard* guard : guards) guard->Socket()->abort();
}

}  // namespace qib2
