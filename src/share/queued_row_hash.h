#pragma once
// The check a queue row carries of what was queued: a SHA-256 of everything its request sends.
// A bit that flips on the disk afterwards (in the frame, the time, the station or the address)
// shows as a mismatch before the row is sent, instead of an altered frame at the server.

#include <QByteArray>
#include <cstdint>
#include <string_view>

namespace qib2 {

struct QueuedRowFields {
  std::string_view frame;
  std::int64_t received_ms = 0;
  std::string_view source;  // the callsign, UTF-8
  double latitude = 0;
  double longitude = 0;
  std::int64_t norad_id = 0;
  std::string_view server;  // the address, UTF-8
};

QByteArray QueuedRowHash(const QueuedRowFields& fields);

}  // namespace qib2
