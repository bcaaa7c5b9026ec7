#include "support/kiss_server.h"

#include <QAbstractSocket>

namespace qib2::livetest {

KissServer::KissServer(std::vector<ServerPart> parts, std::uint64_t seed, PlayPace pace)
    : parts_(std::move(parts)), player_(seed, pace, [this](std::span<const std::uint8_t> piece) -> std::size_t {
        if (!client_) return 0;
        const qint64 written = client_->write(reinterpret_cast<const char*>(piece.data()), static_cast<qint64>(piece.size()));
        // Out to the kernel now, so that the pause that follows keeps this piece apart from the next.
        client_->flush();
        return written < 0 ? 0 : static_cast<std::size_t>(written);
      }) {
  server_.listen(QHostAddress::LocalHost, 0);
  port_ = server_.serverPort();
  QObject::connect(&server_, &QTcpServer::newConnection, [this] { Accept(); });
}

KissServer::~KissServer() {
  player_.Cancel();
  if (client_) client_->abort();
}

void KissServer::Accept() {
  while (QTcpSocket* incoming = server_.nextPendingConnection()) {
    if (client_) {
      // One line at a time, as a TNC with one client.
      incoming->abort();
      incoming->deleteLater();
      continue;
    }
    client_.reset(incoming);
    client_->setParent(nullptr);
    client_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    ++connections_;
    const ServerPart& part = parts_[done_parts_];
    player_.Play(part.bytes, 0, part.bytes.size(), [this] {
      const bool close_after = parts_[done_parts_].close_after;
      // A script that has run out takes no more connections: the next attempt is refused.
      if (++done_parts_ == parts_.size()) server_.close();
      if (!close_after) return;
      // A graceful close: what was written still reaches the reader before the end.
      client_->disconnectFromHost();
      client_.release()->deleteLater();
    });
  }
}

std::uint16_t ClosedPort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  const std::uint16_t port = probe.serverPort();
  probe.close();
  return port;
}

}  // namespace qib2::livetest
