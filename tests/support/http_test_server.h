#pragma once
// A telemetry server inside the test, on 127.0.0.1, over HTTP/1.1 or HTTPS: it records every
// request it reads whole and answers each one with the next step of its script (the last step
// repeats). Connections stay open between requests, as a keep-alive server's do.

#include <QByteArray>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QUrl>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace qib2::sharetest {

enum class Answer : std::uint8_t {
  kCreated,             // 201, empty body (SatNOGS DB)
  kOk,                  // 200 "OK"
  kBadRequest,          // 400 with a reason in the body
  kEchoAuthorization,   // 400 whose body repeats the request's Authorization header
  kServerError,         // 500
  kNever,               // reads the request, never answers
  kResetMidAnswer,      // a 200 status line, part of the body, then a reset
  kTooManyRequests,     // 429, with the Retry-After of SetRetryAfter when one is set
  kUnavailable,         // 503, the same
  kCreatedEndlessBody,  // 201 with a body of 300 MB, written as fast as the client reads it
  kCreatedTrickle,      // 201, then its body one byte every 100 ms
};

inline constexpr char kBadRequestText[] = "frame: not a valid hexadecimal string";

struct RecordedRequest {
  QByteArray method;
  QByteArray path;
  std::map<QByteArray, QByteArray> headers;  // names in lower case
  QByteArray body;
  int connection = 0;                             // which connection carried it, from 1
  std::chrono::system_clock::time_point arrived;  // when it was read whole
};

struct TlsIdentity {
  QSslCertificate certificate;
  QSslKey key;
};

class HttpTestServer {
 public:
  // Plain HTTP, or HTTPS with `tls`.
  explicit HttpTestServer(std::vector<Answer> script, std::optional<TlsIdentity> tls = std::nullopt);
  ~HttpTestServer();

  QUrl Url(const QString& path = QStringLiteral("/telemetry/")) const;
  const std::vector<RecordedRequest>& Requests() const { return requests_; }
  int Connections() const { return connections_; }
  // The Retry-After header of 429 and 503 answers from now on; empty: none.
  void SetRetryAfter(const QByteArray& value) { retry_after_ = value; }
  // Bytes of endless or trickling bodies written so far.
  qint64 BodyBytesWritten() const { return body_bytes_written_; }
  // TLS handshakes that failed (the client refused the certificate).
  int FailedHandshakes() const { return failed_handshakes_; }

 private:
  struct Client;
  void Accept();
  void Read(Client& client);
  void Respond(Client& client, Answer answer, const RecordedRequest& request);

  std::vector<Answer> script_;
  std::unique_ptr<QTcpServer> server_;
  bool tls_ = false;
  std::vector<std::unique_ptr<Client>> clients_;
  std::vector<RecordedRequest> requests_;
  QByteArray retry_after_;
  qint64 body_bytes_written_ = 0;
  int connections_ = 0;
  int failed_handshakes_ = 0;
};

}  // namespace qib2::sharetest
