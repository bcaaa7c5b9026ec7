#include "support/http_test_server.h"

#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>

namespace qib2::sharetest {

struct HttpTestServer::Client {
  QTcpSocket* socket = nullptr;  // owned by the server object, deleted with it
  QByteArray buffer;
  int number = 0;
};

namespace {

QByteArray Response(int status, const QByteArray& reason, const QByteArray& body) {
  return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
         "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

}  // namespace

HttpTestServer::HttpTestServer(std::vector<Answer> script, std::optional<TlsIdentity> tls)
    : script_(std::move(script)), tls_(tls.has_value()) {
  if (tls) {
    auto ssl_server = std::make_unique<QSslServer>();
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(tls->certificate);
    configuration.setPrivateKey(tls->key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    ssl_server->setSslConfiguration(configuration);
    QObject::connect(ssl_server.get(), &QSslServer::errorOccurred,
                     [this](QSslSocket*, QAbstractSocket::SocketError) { ++failed_handshakes_; });
    QObject::connect(ssl_server.get(), &QSslServer::sslErrors,
                     [this](QSslSocket*, const QList<QSslError>&) { ++failed_handshakes_; });
    server_ = std::move(ssl_server);
    QObject::connect(server_.get(), &QTcpServer::pendingConnectionAvailable, [this] { Accept(); });
  } else {
    server_ = std::make_unique<QTcpServer>();
    QObject::connect(server_.get(), &QTcpServer::pendingConnectionAvailable, [this] { Accept(); });
  }
  server_->listen(QHostAddress::LocalHost, 0);
}

HttpTestServer::~HttpTestServer() {
  for (const auto& client : clients_) {
    client->socket->disconnect();
    client->socket->abort();
  }
}

QUrl HttpTestServer::Url(const QString& path) const {
  return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                  .arg(tls_ ? QStringLiteral("https") : QStringLiteral("http"))
                  .arg(server_->serverPort())
                  .arg(path));
}

void HttpTestServer::Accept() {
  while (QTcpSocket* socket = server_->nextPendingConnection()) {
    socket->setParent(server_.get());
    auto client = std::make_unique<Client>();
    client->socket = socket;
    client->number = ++connections_;
    Client* raw = client.get();
    clients_.push_back(std::move(client));
    QObject::connect(socket, &QTcpSocket::readyRead, [this, raw] { Read(*raw); });
    Read(*raw);
  }
}

void HttpTestServer::Read(Client& client) {
  client.buffer += client.socket->readAll();
  for (;;) {
    const qsizetype head_end = client.buffer.indexOf("\r\n\r\n");
    if (head_end < 0) return;
    const QList<QByteArray> lines = client.buffer.left(head_end).split('\n');
    RecordedRequest request;
    const QList<QByteArray> request_line = lines.front().trimmed().split(' ');
    request.method = request_line.value(0);
    request.path = request_line.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const qsizetype colon = lines[i].indexOf(':');
      if (colon < 0) continue;
      request.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
    }
    const qsizetype length = request.headers.contains("content-length") ? request.headers["content-length"].toLongLong() : 0;
    if (client.buffer.size() < head_end + 4 + length) return;
    request.body = client.buffer.mid(head_end + 4, length);
    request.connection = client.number;
    request.arrived = std::chrono::system_clock::now();
    client.buffer.remove(0, head_end + 4 + length);
    const Answer answer = script_[std::min(requests_.size(), script_.size() - 1)];
    requests_.push_back(request);
    Respond(client, answer, request);
  }
}

void HttpTestServer::Respond(Client& client, Answer answer, const RecordedRequest& request) {
  QTcpSocket& socket = *client.socket;
  switch (answer) {
    case Answer::kCreated: socket.write(Response(201, "Created", {})); break;
    case Answer::kOk: socket.write(Response(200, "OK", "OK")); break;
    case Answer::kBadRequest: socket.write(Response(400, "Bad Request", kBadRequestText)); break;
    case Answer::kEchoAuthorization: {
      const auto header = request.headers.find("authorization");
      socket.write(Response(400, "Bad Request", "refused " + (header == request.headers.end() ? QByteArray() : header->second)));
      break;
    }
    case Answer::kServerError: socket.write(Response(500, "Internal Server Error", "database is down")); break;
    case Answer::kNever: break;
    case Answer::kTooManyRequests:
    case Answer::kUnavailable: {
      const bool busy = answer == Answer::kTooManyRequests;
      QByteArray head = "HTTP/1.1 " + QByteArray(busy ? "429 Too Many Requests" : "503 Service Unavailable") +
                        "\r\nContent-Type: text/plain\r\nContent-Length: 4\r\n";
      if (!retry_after_.isEmpty()) head += "Retry-After: " + retry_after_ + "\r\n";
      socket.write(head + "\r\nbusy");
      break;
    }
    case Answer::kCreatedEndlessBody: {
      constexpr qint64 kBody = 300LL << 20;
      constexpr qint64 kChunk = 64 << 10;
      socket.write("HTTP/1.1 201 Created\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(kBody) +
                   "\r\n\r\n");
      // Another chunk whenever the last is out, until the whole body is: as fast as the client reads.
      const auto more = [this, &socket] {
        if (socket.bytesToWrite() > kChunk || body_bytes_written_ >= kBody) return;
        body_bytes_written_ += socket.write(QByteArray(kChunk, 'x'));
      };
      QObject::connect(&socket, &QTcpSocket::bytesWritten, &socket, more);
      more();
      break;
    }
    case Answer::kCreatedTrickle: {
      socket.write("HTTP/1.1 201 Created\r\nContent-Type: text/plain\r\nContent-Length: 100000\r\n\r\n");
      auto* trickle = new QTimer(&socket);
      QObject::connect(trickle, &QTimer::timeout, &socket, [this, &socket] { body_bytes_written_ += socket.write("x"); });
      trickle->start(100);
      break;
    }
    case Answer::kResetMidAnswer:
      socket.write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 40\r\n\r\nO");
      socket.flush();
      socket.abort();
      break;
  }
}

}  // namespace qib2::sharetest
