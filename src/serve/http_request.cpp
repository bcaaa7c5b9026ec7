/*
 * Reads one HTTP/1.x request from the front of a byte buffer, starting again at the first byte on
 * each call and keeping no state between calls. ParseHttpRequest goes through the request line,
 * the header fields, the framing decision and then the body, taken by length or through Chunked. A
 * step that lacks bytes gives kNeedMore, and the caller must come back with the same bytes and
 * more behind them; a step that finds a breach gives kError and a status. Positions are offsets
 * into the buffer, while the finished request holds copies.
 */
#include "serve/http_request.h"

#include <optional>

namespace qib2 {
namespace {

using Kind = HttpParsed::Kind;

// The characters of a token (method, field name): RFC 9110's tchar.
bool IsTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool IsToken(QByteArrayView text) {
  if (text.isEmpty()) return false;
  for (char c : text) {
    if (!IsTokenChar(c)) return false;
  }
  return true;
}

// Leaves `consumed` at 0, so an error says nothing about where a next request might start.
HttpParsed Error(int status, QString reason) {
  HttpParsed parsed;
  parsed.kind = Kind::kError;
  parsed.status = status;
  parsed.reason = std::move(reason);
  return parsed;
}

QByteArrayView TrimBlanks(QByteArrayView text) {
  while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t')) text = text.sliced(1);
  while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t')) text.chop(1);
  return text;
}

// A line ends in CRLF or a bare LF; a CR anywhere else is not allowed.
struct Line {
  // A view into the caller's buffer without the line end, usable only while those bytes stay in
  // place.
  QByteArrayView text;
  qsizetype next = 0;  // where the next line starts
};
// Gives nullopt while no LF has come from `at` on. For "ab\r\ncd" and `at` 0, the text is "ab" and
// `next` is 4.
std::optional<Line> NextLine(QByteArrayView buffer, qsizetype at) {
  const qsizetype lf = buffer.indexOf('\n', at);
  if (lf < 0) return std::nullopt;
  QByteArrayView text = buffer.sliced(at, lf - at);
  // Takes off one CR only: in "x\r\r\n" the first stays in the text, and the field checks refuse
  // it.
  if (text.endsWith('\r')) text.chop(1);
  return Line{text, lf + 1};
}

// "1*DIGIT" short enough not to overflow; nullopt otherwise.
std::optional<qint64> Decimal(QByteArrayView text) {
  if (text.isEmpty() || text.size() > 15) return std::nullopt;
  qint64 value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::optional<qint64> Hexadecimal(QByteArrayView text) {
  // Fifteen hex digits stay below 2^60, so neither this loop nor the sum with the body size in
  // Chunked can overflow. "1a" gives 1 * 16 + 10 = 26.
  if (text.isEmpty() || text.size() > 15) return std::nullopt;
  qint64 value = 0;
  for (char c : text) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return std::nullopt;
    value = value * 16 + digit;
  }
  return value;
}

HttpParsed HeaderLimit(const ServeLimits& limits) {
  return Error(
      431, QStringLiteral("headers: more than %1 bytes or %2 lines").arg(limits.max_header_bytes).arg(limits.max_header_lines));
}

HttpParsed BodyLimit(const ServeLimits& limits) {
  return Error(413, QStringLiteral("body: more than %1 bytes").arg(limits.max_body_bytes));
}

// The request line: method, target, version. Checks the method as it arrives, so that bytes that
// are not HTTP at all (a TLS hello) are refused at once, not when a line end comes.
HttpParsed RequestLine(QByteArrayView buffer, qsizetype start, HttpRequest& request, qsizetype& next, const ServeLimits& limits) {
  for (qsizetype i = start; i < buffer.size() && buffer[i] != ' '; ++i) {
    if (!IsTokenChar(buffer[i]) && !(buffer[i] == '\r' || buffer[i] == '\n')) {
      return Error(400, QStringLiteral("request: not an HTTP request line"));
    }
  }
  const std::optional<Line> line = NextLine(buffer, start);
  if (!line) {
    if (buffer.size() - start > limits.max_header_bytes) return HeaderLimit(limits);
    // `next` stays 0 here, which is how ParseHttpRequest knows the line is unfinished: a line that
    // has ended sets it to 1 or more.
    return {};
  }
  next = line->next;
  // Splitting at single spaces keeps empty parts, so "GET  / HTTP/1.1" with two spaces gives four
  // parts and is refused.
  const QList<QByteArray> parts = line->text.toByteArray().split(' ');
  if (parts.size() != 3 || !IsToken(parts[0])) return Error(400, QStringLiteral("request: not an HTTP request line"));
  const QByteArray& version = parts[2];
  // In "HTTP/1.1" the digits stand at 5 and 7 and the dot at 6; the size is tested first so that
  // these indexes exist.
  if (version.size() != 8 || !version.startsWith("HTTP/") || version[6] != '.' || version[5] < '0' || version[5] > '9' ||
      version[7] < '0' || version[7] > '9') {
    return Error(400, QStringLiteral("request: no HTTP version"));
  }
  if (version[5] != '1') return Error(505, QStringLiteral("request: this server speaks HTTP/1.1 and HTTP/1.0"));
  request.minor_version = version[7] == '0' ? 0 : 1;
  request.method = parts[0];
  request.target = parts[1];
  for (char c : request.target) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and be refused
    // as control characters.
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F)
      return Error(400, QStringLiteral("request: a control character in the target"));
  }
  if (request.target.startsWith('/')) {
    request.url = QUrl(QString::fromLatin1(request.target), QUrl::StrictMode);
  } else if (request.target.startsWith("http://") || request.target.startsWith("https://")) {
    request.url = QUrl(QString::fromLatin1(request.target), QUrl::StrictMode);
    request.url = QUrl(request.url.path(QUrl::FullyEncoded) +
                       (request.url.hasQuery() ? u'?' + request.url.query(QUrl::FullyEncoded) : QString()));
  } else if (request.target == "*" && request.method == "OPTIONS") {
    request.url = QUrl(QStringLiteral("*"));
  }
  if (!request.url.isValid() || request.url.isEmpty())
    return Error(400, QStringLiteral("request: not a target this server knows"));
  HttpParsed parsed;
  parsed.started = true;
  return parsed;
}

// The chunked body from `at`: whole and where it ends, or kNeedMore, or why not.
HttpParsed Chunked(QByteArrayView buffer, qsizetype at, HttpRequest& request, const ServeLimits& limits) {
  // Built anew from the first chunk on each call, and moved into the request only when the blank
  // line after the trailer is read.
  QByteArray body;
  for (;;) {
    const std::optional<Line> size_line = NextLine(buffer, at);
    if (!size_line) {
      if (buffer.size() - at > 1024) return Error(400, QStringLiteral("body: a chunk size line that does not end"));
      break;
    }
    QByteArrayView size_text = size_line->text;
    // A chunk extension is dropped: "1A;x=y" is read as 1A, 26 bytes.
    if (const qsizetype semicolon = size_text.indexOf(';'); semicolon >= 0) size_text = size_text.first(semicolon);
    const std::optional<qint64> size = Hexadecimal(TrimBlanks(size_text));
    if (!size) return Error(400, QStringLiteral("body: a chunk size that is not a number"));
    // Tested on the announced size, before its data is waited for. With a limit of 100, a chunk of
    // 60 after 50 bytes is refused at its size line.
    if (body.size() + *size > limits.max_body_bytes) return BodyLimit(limits);
    at = size_line->next;
    if (*size == 0) {
      // Trailer fields, then the blank line: read and dropped.
      for (int lines = 0;; ++lines) {
        const std::optional<Line> trailer = NextLine(buffer, at);
        // Leaves the trailer loop only; the break after the size check below leaves the outer one.
        if (!trailer) break;
        at = trailer->next;
        if (trailer->text.isEmpty()) {
          request.body = std::move(body);
          HttpParsed parsed;
          parsed.kind = Kind::kRequest;
          parsed.consumed = at;
          return parsed;
        }
        // With a limit of 2, the third trailer field arrives with `lines` at 2 and is refused. The
        // blank line has returned above and does not count.
        if (lines >= limits.max_header_lines) return HeaderLimit(limits);
      }
      if (buffer.size() - at > limits.max_header_bytes) return HeaderLimit(limits);
      break;
    }
    // The one byte more is the shortest line end, a bare LF: a chunk of 5 starting at 10 waits
    // until the buffer holds 16 bytes.
    if (buffer.size() - at < *size + 1) break;
    body.append(buffer.sliced(at, *size));
    at += *size;
    const std::optional<Line> end = NextLine(buffer, at);
    if (!end) {
      // A single byte may be a CR whose LF is still to come; two bytes without an LF cannot be a
      // line end.
      if (buffer.size() - at >= 2) return Error(400, QStringLiteral("body: a chunk longer than its size"));
      break;
    }
    if (!end->text.isEmpty()) return Error(400, QStringLiteral("body: a chunk longer than its size"));
    at = end->next;
  }
  HttpParsed parsed;
  parsed.started = true;
  return parsed;
}

}  // namespace

// A field that is absent and one that is empty look the same to the caller.
QByteArray HttpRequest::Header(QByteArrayView name) const {
  for (const auto& [key, value] : headers) {
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
  }
  return {};
}

// Gathers the options of the Connection fields before deciding, because "close" wins over
// "keep-alive" in whatever order they come.
bool HttpRequest::KeepAlive() const {
  bool close = false;
  bool keep_alive = false;
  for (const auto& [key, value] : headers) {
    if (key.compare("connection", Qt::CaseInsensitive) != 0) continue;
    for (const QByteArray& option : value.split(',')) {
      const QByteArray word = option.trimmed().toLower();
      close = close || word == "close";
      keep_alive = keep_alive || word == "keep-alive";
    }
  }
  if (close) return false;
  return minor_version >= 1 || keep_alive;
}

HttpParsed ParseHttpRequest(QByteArrayView buffer, const ServeLimits& limits) {
  // Blank lines before a request are skipped, as a client may send them after a body.
  qsizetype start = 0;
  while (start < buffer.size() && (buffer[start] == '\r' || buffer[start] == '\n')) {
    // Sixteen bytes may be skipped, eight CRLF pairs; the seventeenth is an error.
    if (++start > 16) return Error(400, QStringLiteral("request: not an HTTP request line"));
  }
  HttpRequest request;
  qsizetype at = 0;
  if (HttpParsed line = RequestLine(buffer, start, request, at, limits); line.kind == Kind::kError || at == 0) {
    // With nothing but blank lines, `start` equals the buffer size and this is false: no request
    // is under way yet.
    line.started = start < buffer.size();
    return line;
  }
  // The header fields, up to the blank line.
  int lines = 0;
  for (;;) {
    const std::optional<Line> line = NextLine(buffer, at);
    if (!line) {
      if (buffer.size() - start > limits.max_header_bytes) return HeaderLimit(limits);
      HttpParsed parsed;
      parsed.started = true;
      return parsed;
    }
    at = line->next;
    // The 2 bytes and 1 line on top make room for the blank line: with a limit of 100 lines, 100
    // fields and the blank line count 101 and pass. Bytes count from `start`, so the request line
    // is included.
    if (at - start > limits.max_header_bytes + 2 || ++lines > limits.max_header_lines + 1) return HeaderLimit(limits);
    if (line->text.isEmpty()) break;
    if (line->text.front() == ' ' || line->text.front() == '\t') {
      return Error(400, QStringLiteral("headers: a field folded over lines"));
    }
    const qsizetype colon = line->text.indexOf(':');
    // IsToken also refuses a blank before the colon, as in "Host : x".
    if (colon <= 0 || !IsToken(line->text.first(colon))) return Error(400, QStringLiteral("headers: a field without a name"));
    const QByteArrayView value = TrimBlanks(line->text.sliced(colon + 1));
    for (char c : value) {
      if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) {
        return Error(400, QStringLiteral("headers: a control character in a field"));
      }
    }
    request.headers.emplace_back(line->text.first(colon).toByteArray(), value.toByteArray());
  }

  // Framing: Content-Length (the same value however often it is given) or chunked, never both.
  int hosts = 0;
  bool chunked = false;
  bool transfer_encoding = false;
  std::optional<qint64> length;
  for (const auto& [key, value] : request.headers) {
    if (key.compare("host", Qt::CaseInsensitive) == 0) ++hosts;
    if (key.compare("transfer-encoding", Qt::CaseInsensitive) == 0) {
      transfer_encoding = true;
      // A second Transfer-Encoding field finds `chunked` already set and turns it false, so a
      // repeat ends in 501 just as "gzip, chunked" does.
      chunked = value.compare("chunked", Qt::CaseInsensitive) == 0 && !chunked;
      if (!chunked) return Error(501, QStringLiteral("body: only the chunked transfer coding is understood here"));
    }
    if (key.compare("content-length", Qt::CaseInsensitive) != 0) continue;
    for (const QByteArray& item : value.split(',')) {
      const std::optional<qint64> one = Decimal(TrimBlanks(item));
      if (!one) return Error(400, QStringLiteral("Content-Length: not a number"));
      if (length && *length != *one) return Error(400, QStringLiteral("Content-Length: differing values"));
      // Kept across items and fields, so "5, 5" passes as 5, while "5" in one field and "6" in the
      // next is refused.
      length = one;
    }
  }
  if (request.minor_version >= 1 && hosts != 1) return Error(400, QStringLiteral("Host: an HTTP/1.1 request names one host"));
  if (transfer_encoding && request.minor_version == 0) return Error(400, QStringLiteral("body: HTTP/1.0 has no transfer coding"));
  if (transfer_encoding && length) return Error(400, QStringLiteral("body: both Content-Length and Transfer-Encoding"));
  if (length && *length > limits.max_body_bytes) return BodyLimit(limits);

  const bool expects_continue = request.Header("expect").compare("100-continue", Qt::CaseInsensitive) == 0;
  HttpParsed parsed;
  if (chunked) {
    parsed = Chunked(buffer, at, request, limits);
  } else if (buffer.size() - at >= length.value_or(0)) {
    // Without a length the body is empty and the request ends at the blank line; bytes behind it
    // stay for the next call.
    request.body = buffer.sliced(at, length.value_or(0)).toByteArray();
    parsed.kind = Kind::kRequest;
    parsed.consumed = at + length.value_or(0);
  } else {
    parsed.started = true;
  }
  if (parsed.kind == Kind::kRequest) {
    parsed.request = std::move(request);
  } else if (parsed.kind == Kind::kNeedMore) {
    // Reached only after the framing checks have passed, so no "100 Continue" is asked for a body
    // whose declared length is over the limit.
    parsed.expects_continue = expects_continue && request.minor_version >= 1;
  }
  return parsed;
}

}  // namespace qib2
