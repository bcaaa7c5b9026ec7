#include "live/tnc_link.h"

#include "live/serial_link.h"
#include "live/tcp_link.h"

namespace qib2 {

std::unique_ptr<TncLink> MakeTncLink(const TncAddress& address, TncLink::Events events) {
  if (address.IsSerial()) return std::make_unique<SerialLink>(address.device, address.baud, std::move(events));
  return std::make_unique<TcpLink>(address.host, address.port, std::move(events));
}

}  // namespace qib2
