#pragma once
// The listening socket of the collection server: every accepted connection becomes an
// HttpConnection that reads its requests within the server's limits, over TLS when a certificate
// is given, and connections beyond the limit are answered 503 and closed at once.

#include <QHostAddress>
#include <QSet>
#include <QSslConfiguration>
#include <QTcpServer>
#include <optional>

#include "serve/http_connection.h"
#include "serve/serve_limits.h"

namespace qib2 {

class GuardedTcpServer : public QTcpServer {
 public:
  GuardedTcpServer(const ServeLimits& limits, std::optional<QSslConfiguration> tls, HttpConnection::Hooks hooks);
  ~GuardedTcpServer() override;

  int Open() const { return static_cast<int>(connections_.size()); }
  // Every connection closes once its requests are answered; open streams end.
  void CloseAllWhenIdle();
  // Every connection ends now.
  void AbortAll();

 protected:
  void incomingConnection(qintptr descriptor) override;

 private:
  void TurnAway(qintptr descriptor);

  const ServeLimits& limits_;
  std::optional<QSslConfiguration> tls_;
  HttpConnection::Hooks hooks_;
  QSet<HttpConnection*> connections_;
};

}  // namespace qib2
