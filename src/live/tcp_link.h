#pragma once
// A TNC's KISS port over TCP (8001 by convention). Nothing is ever sent to it.

#include <QTcpSocket>
#include <QTimer>
#include <cstdint>

#include "live/tnc_link.h"

namespace qib2 {

class TcpLink final : public TncLink {
 public:
  TcpLink(QString host, std::uint16_t port, Events events);
  void Open() override;
  void Close() override;
  QIODevice& Device() override { return socket_; }

 private:
  void Report(const QString& reason);

  QString host_;
  std::uint16_t port_;
  Events events_;
  QTcpSocket socket_;
  QTimer connect_timeout_;
  bool reported_ = true;  // no attempt under way
  unsigned attempt_ = 0;  // tells a late answer to an earlier attempt from the current one
};

}  // namespace qib2
