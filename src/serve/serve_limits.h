#pragma once
// What one collection server takes from the internet before it turns a client away. Each limit
// keeps one kind of misbehaving or hostile client from holding memory, sockets or the archive's
// time that the stations need; docs/collection-server.md explains the defaults.

#include <QString>
#include <chrono>
#include <cstdint>
#include <optional>

namespace qib2 {

struct ServeLimits {
  // A submission's form is a few hundred bytes; a frame of 512 bytes is 1 KiB of hexadecimal.
  std::int64_t max_body_bytes = 16 * 1024;            // 413 beyond
  std::int64_t max_header_bytes = 8 * 1024;           // 431 beyond: request line and headers
  int max_header_lines = 64;                          // 431 beyond
  std::chrono::milliseconds request_timeout{10'000};  // 408: a whole request, first byte to last
  std::chrono::milliseconds idle_timeout{30'000};     // a connection with no request under way
  int max_connections = 512;                          // 503 and closed beyond
  double requests_per_second = 20;                    // per client address; 0: no limit
  double burst = 60;                                  // requests a quiet client may send at once
  // The dashboard's viewers: open event streams (a quarter of the connections, so that stations
  // always find room) and requests a second per viewer address, a budget apart from the stations'.
  int max_streams = 128;                   // 503 beyond
  double viewer_requests_per_second = 20;  // 0: no limit
};

// "NAME=VALUE" settings, one per option: body, header-bytes, header-lines, request-timeout (ms),
// idle-timeout (ms), connections, rate (requests a second; 0 for none), burst, streams (open event
// streams), viewer-rate (a viewer's requests a second; 0 for none).
struct ParsedLimit {
  bool ok = false;
  QString error;
};
ParsedLimit SetLimit(ServeLimits& limits, const QString& setting);

}  // namespace qib2
