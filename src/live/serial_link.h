#pragma once
// A TNC on a serial port: 8 data bits, no parity, one stop bit, no flow control, at the chosen
// baud rate. Nothing is ever sent to it.

#include <QSerialPort>
#include <QString>
#include <cstdint>

#include "live/tnc_link.h"

namespace qib2 {

class SerialLink final : public TncLink {
 public:
  SerialLink(QString device, std::int32_t baud, Events events);
  void Open() override;
  void Close() override;
  QIODevice& Device() override { return port_; }

 private:
  void Report(const QString& reason);

  QString device_;
  std::int32_t baud_;
  Events events_;
  QSerialPort port_;
  bool reported_ = true;
  unsigned attempt_ = 0;
};

}  // namespace qib2
