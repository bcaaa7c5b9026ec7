#pragma once
// A TNC on a serial port: 8 data bits, no parity, one stop bit, no flow control, at the chosen
// baud rate. Nothing is ever sent to it.

#include <QSerialPort>
#include <QSocketNotifier>
#include <QString>
#include <cstdint>

#include "live/tnc_link.h"

namespace qib2 {

class SerialLink final : public TncLink {
 public:
  SerialLink(QString device, std::int32_t baud, Events events);
  ~SerialLink() override;
  SerialLink(const SerialLink&) = delete;
  SerialLink& operator=(const SerialLink&) = delete;
  void Open() override;
  void Close() override;
  QIODevice& Device() override { return port_; }

 private:
  void Report(const QString& reason);
  void WatchForHangUp();
  void StopWatching();

  QString device_;
  std::int32_t baud_;
  Events events_;
  QSerialPort port_;
  // A line that hangs up (a USB adapter pulled out, a pseudo-terminal whose other side closed)
  // reads as end of file. Qt Serial Port 6.4 reports that as a read error; 6.8 reads nothing and
  // says nothing. This notifier, on a duplicate of the port's descriptor, sees the hang-up itself.
  QSocketNotifier hang_up_{QSocketNotifier::Read};
  int watched_ = -1;
  bool reported_ = true;
  unsigned attempt_ = 0;
};

}  // namespace qib2
