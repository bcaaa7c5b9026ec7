#pragma once
// Where a TNC hands over its KISS stream: a TCP port ("HOST:PORT") or a serial device (a path).

#include <QString>
#include <cstdint>
#include <optional>

namespace qib2 {

inline constexpr std::uint16_t kDefaultKissPort = 8001;
inline constexpr std::int32_t kDefaultBaud = 9600;

struct TncAddress {
  QString host;  // TCP: a name or an address; empty for a serial device
  std::uint16_t port = kDefaultKissPort;
  QString device;  // serial: the device path; empty for TCP
  std::int32_t baud = kDefaultBaud;

  static TncAddress Tcp(QString host, std::uint16_t port) { return {std::move(host), port, {}, kDefaultBaud}; }
  static TncAddress Serial(QString device, std::int32_t baud = kDefaultBaud) { return {{}, 0, std::move(device), baud}; }

  bool IsSerial() const { return !device.isEmpty(); }
  // "127.0.0.1:8001", "[::1]:8001" or "/dev/ttyUSB0 at 9600 baud".
  QString Text() const;
};

struct ParsedTncAddress {
  std::optional<TncAddress> address;
  QString error;  // why the text names no TNC
};

// A text that starts with "/" names a serial device; anything else is HOST:PORT, with an IPv6
// address in brackets ([::1]:8001).
ParsedTncAddress ParseTncAddress(const QString& text, std::int32_t baud = kDefaultBaud);

}  // namespace qib2
