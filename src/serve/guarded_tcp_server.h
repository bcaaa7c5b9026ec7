#pragma once
// The listening socket of the collection server: every accepted connection gets its guard before
// Qt HTTP Server sees it, TLS when a certificate is given (a QSslSocket that Qt reads as any
// other socket, which Qt 6.4's HTTP server takes as well as 6.8's), and connections beyond the
// limit are answered 503 and closed at once.

#include <QHash>
#include <QHostAddress>
#include <QSslConfiguration>
#include <QTcpServer>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "serve/connection_guard.h"
#include "serve/serve_limits.h"

namespace qib2 {

class GuardedTcpServer : public QTcpServer {
 public:
  GuardedTcpServer(const ServeLimits& limits, std::optional<QSslConfiguration> tls, ConnectionGuard::Hooks hooks);
  ~GuardedTcpServer() override;

  // Hands Qt the connections it took from nextPendingConnection() in the meantime: their guards
  // now follow Qt's reading. Connect after Qt has connected its own slot to newConnection.
  void FollowQt();

  int Open() const { return static_cast<int>(guards_.size()); }
  // The guard of the connection from `peer`:`port`, or nullptr when it is gone.
  ConnectionGuard* GuardOf(const QHostAddress& peer, quint16 port) const;
  // Every connection closes once its requests are answered.
  void CloseAllWhenIdle();
  // Every connection ends now.
  void AbortAll();

 protected:
  void incomingConnection(qintptr descriptor) override;

 private:
  void Admit(QTcpSocket* socket);
  void TurnAway(qintptr descriptor);

  const ServeLimits& limits_;
  std::optional<QSslConfiguration> tls_;
  ConnectionGuard::Hooks hooks_;
  QHash<std::pair<QString, quint16>, ConnectionGuard*> guards_;
  std::vector<ConnectionGuard*> handed_;  // handed to Qt, not yet followed
};

}  // namespace qib2
