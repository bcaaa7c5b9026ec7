#pragma once
// A TNC's KISS TCP port inside the test, on 127.0.0.1: each connection it accepts plays the next
// part of its script and then closes the connection (a drop), or stays open and silent.

#include <QTcpServer>
#include <QTcpSocket>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/chunk_player.h"

namespace qib2::livetest {

struct ServerPart {
  std::string bytes;
  bool close_after = true;  // false: stay connected, silent, once the bytes are sent
};

class KissServer {
 public:
  KissServer(std::vector<ServerPart> parts, std::uint64_t seed, PlayPace pace = {});
  ~KissServer();

  std::uint16_t Port() const { return port_; }
  // Bytes written to the connections so far.
  std::size_t Sent() const { return player_.Sent(); }
  int Connections() const { return connections_; }
  // Every part has been sent (and closed, where it says so).
  bool Done() const { return done_parts_ == parts_.size(); }
  ChunkPlayer& Player() { return player_; }

 private:
  void Accept();

  std::vector<ServerPart> parts_;
  QTcpServer server_;
  std::uint16_t port_ = 0;  // kept: the server stops listening once its script has run out
  std::unique_ptr<QTcpSocket> client_;
  ChunkPlayer player_;
  int connections_ = 0;
  std::size_t done_parts_ = 0;
};

// A port on 127.0.0.1 that nobody listens on: a connection to it is refused.
std::uint16_t ClosedPort();

}  // namespace qib2::livetest
