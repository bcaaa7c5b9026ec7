#pragma once
// One HTTP/1.x request as the collection server reads it off a connection, and the reading of it:
// request line, header fields and body (by Content-Length or chunked), with the framing rules a
// server must hold to so that no two parties read one byte stream as different requests. A
// request that cannot be framed is an error with its status, after which the connection must
// close: whatever follows it cannot be trusted to start a request.

#include <QByteArray>
#include <QByteArrayView>
#include <QHostAddress>
#include <QString>
#include <QUrl>
#include <utility>
#include <vector>

#include "serve/serve_limits.h"

namespace qib2 {

using HttpHeaders = std::vector<std::pair<QByteArray, QByteArray>>;

struct HttpRequest {
  QByteArray method;      // as sent: "GET", "POST", ...
  QByteArray target;      // as sent: "/path?query"
  QUrl url;               // the target: url.path(), url.query()
  int minor_version = 1;  // HTTP/1.0 or HTTP/1.1
  HttpHeaders headers;    // names as sent, values without surrounding blanks
  QByteArray body;        // whole, chunked transfer coding removed
  QHostAddress peer;
  quint16 peer_port = 0;

  // The first value of the field `name` (any case), or empty.
  QByteArray Header(QByteArrayView name) const;
  // The client keeps the connection for another request: HTTP/1.1 without "Connection: close",
  // HTTP/1.0 with "Connection: keep-alive".
  bool KeepAlive() const;
};

struct HttpParsed {
  enum class Kind { kNeedMore, kRequest, kError };
  Kind kind = Kind::kNeedMore;
  qsizetype consumed = 0;         // kRequest: the bytes it took from the front of the buffer
  HttpRequest request;            // kRequest
  int status = 0;                 // kError: 400, 413, 431, 501, 505
  QString reason;                 // kError: in words, for the client and the log
  bool started = false;           // kNeedMore: part of a request is there (not only blank lines)
  bool expects_continue = false;  // kNeedMore: the headers are whole and ask "100-continue"
};

// Reads the request at the front of `buffer`, within `limits` (header bytes and lines, body).
HttpParsed ParseHttpRequest(QByteArrayView buffer, const ServeLimits& limits);

}  // namespace qib2
