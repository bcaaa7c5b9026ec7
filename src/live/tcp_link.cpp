#include "live/tcp_link.h"

#include <chrono>

namespace qib2 {
namespace {

// A TNC on the local network answers in milliseconds; one that is switched off may never answer.
constexpr std::chrono::seconds kConnectTimeout{10};

// Names under .invalid never resolve (RFC 6761); they are answered here, without a resolver.
bool IsInvalidName(const QString& host) {
  return host.compare(QStringLiteral("invalid"), Qt::CaseInsensitive) == 0 ||
         host.endsWith(QStringLiteral(".invalid"), Qt::CaseInsensitive);
}

QString ReasonOf(QAbstractSocket::SocketError error, const QString& error_string) {
  switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return QStringLiteral("connection refused");
    case QAbstractSocket::HostNotFoundError: return QStringLiteral("host not found");
    case QAbstractSocket::RemoteHostClosedError: return QStringLiteral("the TNC closed the connection");
    case QAbstractSocket::SocketTimeoutError: return QStringLiteral("no answer");
    case QAbstractSocket::NetworkError: return QStringLiteral("network error (%1)").arg(error_string);
    default: return error_string;
  }
}

}  // namespace

TcpLink::TcpLink(QString host, std::uint16_t port, Events events)
    : host_(std::move(host)), port_(port), events_(std::move(events)) {
  connect_timeout_.setSingleShot(true);
  QObject::connect(&connect_timeout_, &QTimer::timeout, &socket_, [this] {
    socket_.abort();
    Report(QStringLiteral("no answer within %1 s").arg(kConnectTimeout.count()));
  });
  QObject::connect(&socket_, &QTcpSocket::connected, &socket_, [this] {
    connect_timeout_.stop();
    if (!reported_) events_.opened();
  });
  QObject::connect(&socket_, &QTcpSocket::readyRead, &socket_, [this] {
    if (!reported_) events_.readable();
  });
  QObject::connect(&socket_, &QTcpSocket::errorOccurred, &socket_,
                   [this](QAbstractSocket::SocketError error) { Report(ReasonOf(error, socket_.errorString())); });
  QObject::connect(&socket_, &QTcpSocket::disconnected, &socket_,
                   [this] { Report(QStringLiteral("the TNC closed the connection")); });
}

void TcpLink::Open() {
  Close();
  reported_ = false;
  if (IsInvalidName(host_)) {
    QTimer::singleShot(0, &socket_, [this, attempt = attempt_] {
      if (attempt == attempt_) Report(QStringLiteral("host not found"));
    });
    return;
  }
  connect_timeout_.start(kConnectTimeout);
  socket_.connectToHost(host_, port_, QIODevice::ReadOnly);
}

void TcpLink::Close() {
  ++attempt_;
  reported_ = true;
  connect_timeout_.stop();
  socket_.abort();
}

void TcpLink::Report(const QString& reason) {
  if (reported_) return;
  reported_ = true;
  connect_timeout_.stop();
  events_.closed(reason);
}

}  // namespace qib2
