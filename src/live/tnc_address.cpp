#include "live/tnc_address.h"

namespace qib2 {

QString TncAddress::Text() const {
  if (IsSerial()) return QStringLiteral("%1 at %2 baud").arg(device, QString::number(baud));
  const QString shown_host = host.contains(u':') ? u'[' + host + u']' : host;
  return shown_host + u':' + QString::number(port);
}

ParsedTncAddress ParseTncAddress(const QString& text, std::int32_t baud) {
  if (baud <= 0) return {std::nullopt, QStringLiteral("the baud rate must be a positive number")};
  if (text.startsWith(u'/')) {
    return {TncAddress::Serial(text, baud), {}};
  }

  QString host;
  QString port_text;
  if (text.startsWith(u'[')) {
    const qsizetype close = text.indexOf(QStringLiteral("]:"));
    if (close < 0) return {std::nullopt, QStringLiteral("write an IPv6 address as [ADDRESS]:PORT")};
    host = text.mid(1, close - 1);
    port_text = text.mid(close + 2);
  } else {
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon < 0) return {std::nullopt, QStringLiteral("give HOST:PORT for a TCP port, or a device path such as /dev/ttyUSB0")};
    host = text.left(colon);
    port_text = text.mid(colon + 1);
    if (host.contains(u':')) return {std::nullopt, QStringLiteral("write an IPv6 address as [ADDRESS]:PORT")};
  }
  if (host.isEmpty()) return {std::nullopt, QStringLiteral("no host before the port")};
  for (const QChar c : host) {
    if (c.isSpace() || c.category() == QChar::Other_Control)
      return {std::nullopt, QStringLiteral("the host name holds a blank or a control character")};
  }
  bool ok = false;
  const uint port = port_text.toUInt(&ok);
  if (!ok || port == 0 || port > 65535) return {std::nullopt, QStringLiteral("the port must be a number from 1 to 65535")};

  return {TncAddress::Tcp(host, static_cast<std::uint16_t>(port)), {}};
}

}  // namespace qib2
