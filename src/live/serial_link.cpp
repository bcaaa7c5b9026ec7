#include "live/serial_link.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QFileInfo>
#include <QTimer>

namespace qib2 {
namespace {

QString ReasonOf(QSerialPort::SerialPortError error, const QString& error_string) {
  switch (error) {
    case QSerialPort::DeviceNotFoundError: return QStringLiteral("no such device");
    case QSerialPort::PermissionError: return QStringLiteral("permission denied or in use (%1)").arg(error_string);
    // A USB adapter pulled out, or the other end of a pseudo-terminal closed; the system's own
    // text for it varies and says less.
    case QSerialPort::ResourceError:
    case QSerialPort::ReadError: return QStringLiteral("the device is gone");
    default: return error_string;
  }
}

// Whether the terminal behind `fd` has hung up. Bytes that merely wait to be read do not count.
bool HungUp(int fd) {
  pollfd line{.fd = fd, .events = POLLIN, .revents = 0};
  return poll(&line, 1, 0) == 1 && (line.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace

SerialLink::SerialLink(QString device, std::int32_t baud, Events events)
    : device_(std::move(device)), baud_(baud), events_(std::move(events)) {
  QObject::connect(&port_, &QSerialPort::readyRead, &port_, [this] {
    if (!reported_) events_.readable();
  });
  QObject::connect(&port_, &QSerialPort::errorOccurred, &port_, [this](QSerialPort::SerialPortError error) {
    if (error != QSerialPort::NoError && port_.isOpen()) Report(ReasonOf(error, port_.errorString()));
  });
  hang_up_.setEnabled(false);
  QObject::connect(&hang_up_, &QSocketNotifier::activated, &hang_up_, [this] {
    // Woken by bytes as often as by a hang-up: the port reads the bytes on its own descriptor.
    if (!HungUp(watched_)) return;
    // The hang-up stays; it is told once.
    hang_up_.setEnabled(false);
    Report(ReasonOf(QSerialPort::ResourceError, {}));
  });
}

SerialLink::~SerialLink() { StopWatching(); }

void SerialLink::Open() {
  Close();
  reported_ = false;
  // Opened right away, but answered from the event loop as a TCP connection is.
  QString failure;
  if (!QFileInfo::exists(device_)) {
    failure = ReasonOf(QSerialPort::DeviceNotFoundError, {});
  } else {
    port_.setPortName(device_);
    if (!port_.open(QIODevice::ReadOnly)) {
      failure = ReasonOf(port_.error(), port_.errorString());
    } else if (!port_.setBaudRate(baud_) || !port_.setDataBits(QSerialPort::Data8) || !port_.setParity(QSerialPort::NoParity) ||
               !port_.setStopBits(QSerialPort::OneStop) || !port_.setFlowControl(QSerialPort::NoFlowControl)) {
      failure = QStringLiteral("cannot set %1 baud, 8N1 (%2)").arg(baud_).arg(port_.errorString());
      port_.close();
    } else {
      WatchForHangUp();
    }
  }
  QTimer::singleShot(0, &port_, [this, attempt = attempt_, failure] {
    if (attempt != attempt_) return;
    if (failure.isEmpty()) {
      events_.opened();
    } else {
      Report(failure);
    }
  });
}

void SerialLink::Close() {
  ++attempt_;
  reported_ = true;
  StopWatching();
  if (port_.isOpen()) port_.close();
  port_.clearError();
}

void SerialLink::WatchForHangUp() {
  watched_ = fcntl(port_.handle(), F_DUPFD_CLOEXEC, 0);
  if (watched_ < 0) return;  // the port's own error signal is then all there is
  hang_up_.setSocket(watched_);
  hang_up_.setEnabled(true);
}

void SerialLink::StopWatching() {
  if (watched_ < 0) return;
  hang_up_.setEnabled(false);
  ::close(watched_);
  watched_ = -1;
}

void SerialLink::Report(const QString& reason) {
  if (reported_) return;
  reported_ = true;
  events_.closed(reason);
}

}  // namespace qib2
