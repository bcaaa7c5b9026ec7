#include "serve/collection_server.h"

#include <QDateTime>
#include <QHttpServerRequest>
#include <QTcpSocket>
#include <QUrl>
#include <cstdio>
#include <optional>
#include <utility>

#include "serve/submission_report.h"
#include "share/sids_submission.h"

#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
#include <QHttpHeaders>
#endif

namespace qib2 {

struct CollectionServer::Answer {
  Answer(int status_code, QString body_text, QByteArray name = {}, QByteArray value = {}, bool is_json = false)
      : status(status_code),
        text(std::move(body_text)),
        header_name(std::move(name)),
        header_value(std::move(value)),
        json(is_json) {}
  int status;
  QString text;            // the body: a reason in plain text, or JSON for /health
  QByteArray header_name;  // one more header: Retry-After, WWW-Authenticate, Allow
  QByteArray header_value;
  bool json;
};

// A request whose answer is due: how to write it, and on which connection.
struct CollectionServer::Waiting {
  QHttpServerResponder responder;
  QPointer<QTcpSocket> socket;  // Qt 6.4 deletes a socket whose client left, responder or not
  QPointer<ConnectionGuard> guard;
  QHostAddress peer;
  StationReport report{};
  std::optional<Answer> answer{};  // decided without the archive, waiting for an earlier answer
};


namespace {

using Status = QHttpServerResponder::StatusCode;

bool IsSubmissionPath(const QString& path) {
  return path == QLatin1String("/") || path == QLatin1String("/api/telemetry/") ||
         path == QLatin1String("/api/telemetry");
}

// The value of header `name` (any case), or empty.
QByteArray HeaderValue(const QHttpServerRequest& request, const QByteArray& name) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
  // QHttpHeaders finds a name in any case.
  return request.headers().value(QAnyStringView(name)).toByteArray();
#else
  for (const auto& [key, value] : request.headers()) {
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
  }
  return {};
#endif
}

// "Bearer TOKEN", or "Token TOKEN" as SatNOGS DB's clients send it; empty otherwise.
QByteArray BearerToken(const QHttpServerRequest& request) {
  const QByteArray value = HeaderValue(request, QByteArrayLiteral("authorization")).trimmed();
  const qsizetype space = value.indexOf(' ');
  if (space <= 0) return {};
  const QByteArray scheme = value.left(space);
  if (scheme.compare("Bearer", Qt::CaseInsensitive) != 0 && scheme.compare("Token", Qt::CaseInsensitive) != 0) return {};
  return value.mid(space + 1).trimmed();
}

// A reason goes into one log line: nothing a client sent may start another.
QString LogSafe(const QString& text) {
  QString safe = text.left(300);
  for (QChar& c : safe) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) c = u'?';
  }
  return safe;
}

void Write(QHttpServerResponder& responder, int status, const QByteArray& body, const QByteArray& type,
           const QByteArray& name, const QByteArray& value) {
  const auto code = static_cast<Status>(status);
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
  QHttpHeaders headers;
  if (!type.isEmpty()) headers.append(QHttpHeaders::WellKnownHeader::ContentType, type);
  if (!name.isEmpty()) headers.append(name, value);
  responder.write(body, headers, code);
#else
  if (type.isEmpty()) {
    responder.write(body, QHttpServerResponder::HeaderList{}, code);
  } else if (name.isEmpty()) {
    responder.write(body, {{QByteArrayLiteral("Content-Type"), type}}, code);
  } else {
    responder.write(body, {{QByteArrayLiteral("Content-Type"), type}, {name, value}}, code);
  }
#endif
}

}  // namespace

CollectionServer::CollectionServer(ServeSettings settings, LogLine log)
    : settings_(std::move(settings)),
      log_(std::move(log)),
      rate_(settings_.limits.requests_per_second, settings_.limits.burst) {
  if (!log_) {
    log_ = [](const QString& line) {
      std::fprintf(stderr, "%s\n", qPrintable(line));
      std::fflush(stderr);
    };
  }
  stop_deadline_.setSingleShot(true);
  connect(&stop_deadline_, &QTimer::timeout, this, [this] {
    if (tcp_server_ != nullptr) tcp_server_->AbortAll();
    ConnectionClosed();
  });
}

CollectionServer::~CollectionServer() {
  // Unanswered requests go while their connections are there (Qt 6.8's responders tell their
  // connection when they go); then the connections, which report to this object.
  batch_.clear();
  committing_.clear();
  delete tcp_server_;
  if (store_context_ != nullptr) {
    // The archive is closed on the thread that used it.
    QMetaObject::invokeMethod(
        store_context_, [this] { store_ = {}; }, Qt::BlockingQueuedConnection);
    store_context_->deleteLater();
    store_thread_.quit();
    store_thread_.wait();
  }
}

bool CollectionServer::OpenArchive(OpenStore open, QString& error) {
  store_thread_.setObjectName(QStringLiteral("archive"));
  store_thread_.start();
  store_context_ = new QObject;
  store_context_->moveToThread(&store_thread_);
  QMetaObject::invokeMethod(
      store_context_, [&] { store_ = open(error); }, Qt::BlockingQueuedConnection);
  return static_cast<bool>(store_);
}

bool CollectionServer::Listen(const QHostAddress& address, quint16 port, QString& error) {
  ConnectionGuard::Hooks hooks;
  hooks.rejected = [this](const QHostAddress& peer, int status, const QString& reason) {
    ++counts_.rejected[ReasonFamily(reason)];
    Log(peer, status, reason);
  };
  hooks.closed = [this](ConnectionGuard*) {
    if (stopping_) QTimer::singleShot(0, this, [this] { ConnectionClosed(); });
  };
  auto server = std::make_unique<GuardedTcpServer>(settings_.limits, settings_.tls, std::move(hooks));
  if (!server->listen(address, port)) {
    error = QStringLiteral("cannot listen on %1:%2: %3").arg(address.toString()).arg(port).arg(server->errorString());
    return false;
  }
  tcp_server_ = server.release();
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
  if (!bind(tcp_server_)) {
    delete std::exchange(tcp_server_, nullptr);
    error = QStringLiteral("cannot serve on %1:%2").arg(address.toString()).arg(port);
    return false;
  }
#else
  bind(tcp_server_);
#endif
  // After Qt's own slot: the connections it just took are Qt's to read from now on.
  connect(tcp_server_, &QTcpServer::newConnection, this, [this] { tcp_server_->FollowQt(); });
  return true;
}

quint16 CollectionServer::Port() const { return tcp_server_ != nullptr ? tcp_server_->serverPort() : 0; }

int CollectionServer::OpenConnections() const { return tcp_server_ != nullptr ? tcp_server_->Open() : 0; }

#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
bool CollectionServer::handleRequest(const QHttpServerRequest& request, QHttpServerResponder& responder) {
  ConnectionGuard* guard = tcp_server_ != nullptr ? tcp_server_->GuardOf(request.remoteAddress(), request.remotePort())
                                                  : nullptr;
  Waiting waiting{std::move(responder), guard != nullptr ? guard->Socket() : nullptr, guard, request.remoteAddress()};
  Handle(request, std::move(waiting));
  return true;
}

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
void CollectionServer::missingHandler(const QHttpServerRequest& request, QHttpServerResponder& responder) {
  handleRequest(request, responder);
}
#else
void CollectionServer::missingHandler(const QHttpServerRequest& request, QHttpServerResponder&& responder) {
  handleRequest(request, responder);
}
#endif
#else
bool CollectionServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
  ConnectionGuard* guard = tcp_server_ != nullptr ? tcp_server_->GuardOf(socket->peerAddress(), socket->peerPort()) : nullptr;
  Waiting waiting{makeResponder(request, socket), socket, guard, request.remoteAddress()};
  Handle(request, std::move(waiting));
  return true;
}

void CollectionServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
  handleRequest(request, socket);
}
#endif

void CollectionServer::Handle(const QHttpServerRequest& request, Waiting waiting) {
  if (waiting.guard) waiting.guard->RequestComplete();
  const QString path = request.url().path();
  const auto method = request.method();
  if (path == QLatin1String("/health")) {
    if (method != QHttpServerRequest::Method::Get && method != QHttpServerRequest::Method::Head) {
      Settle(std::move(waiting), {405, QStringLiteral("method: /health takes GET"), "Allow", "GET, HEAD"});
      return;
    }
    Settle(std::move(waiting), {200, QString::fromUtf8(counts_.Json(OpenConnections())), {}, {}, true});
    return;
  }
  if (!IsSubmissionPath(path)) {
    Settle(std::move(waiting), {404, QStringLiteral("path: %1 takes nothing (submit to / or /api/telemetry/)").arg(path.left(100))});
    return;
  }
  if (method != QHttpServerRequest::Method::Post) {
    Settle(std::move(waiting), {405, QStringLiteral("method: submissions are POSTed"), "Allow", "POST"});
    return;
  }
  if (const std::chrono::seconds wait = rate_.Take(waiting.peer, RateLimiter::Clock::now()); wait.count() > 0) {
    Settle(std::move(waiting), {429, QStringLiteral("rate limit: more than %1 requests a second").arg(settings_.limits.requests_per_second),
                     "Retry-After", QByteArray::number(static_cast<qint64>(wait.count()))});
    return;
  }
  QByteArray token;
  if (settings_.tokens) {
    token = BearerToken(request);
    if (token.isEmpty()) {
      Settle(std::move(waiting), {401, QStringLiteral("authorization: this server takes submissions with a station's token"),
                       "WWW-Authenticate", "Bearer"});
      return;
    }
  }
  // Some clients send the fields in the query string of an empty POST.
  const QByteArray body = request.body();
  const QByteArray form = body.isEmpty() ? request.url().query(QUrl::FullyEncoded).toLatin1() : body;
  ParsedSubmission parsed = ParseSidsSubmission(form, settings_.norad_id);
  if (!parsed.submission) {
    Settle(std::move(waiting), {400, parsed.error});
    return;
  }
  if (settings_.tokens && !settings_.tokens->Admits(parsed.submission->station.callsign, token)) {
    Settle(std::move(waiting), {403, QStringLiteral("authorization: the token is not %1's").arg(parsed.submission->station.callsign)});
    return;
  }
  SubmittedReport report = ReportOf(*parsed.submission);
  if (!report.report) {
    Settle(std::move(waiting), {400, report.error});
    return;
  }
  waiting.report = std::move(*report.report);
  batch_.push_back(std::move(waiting));
  ScheduleCommit();
}

void CollectionServer::Settle(Waiting waiting, const Answer& answer) {
  if (answer.status >= 400) {
    ++counts_.rejected[ReasonFamily(answer.text)];
    Log(waiting.peer, answer.status, answer.text);
  }
  // Answers leave in the order their requests came: one behind a submission still being stored
  // on the same connection waits for it, in the batch.
  if (waiting.guard && waiting.guard->Awaiting() > 1) {
    waiting.answer = answer;
    batch_.push_back(std::move(waiting));
    ScheduleCommit();
    return;
  }
  Respond(waiting, answer);
}

void CollectionServer::ScheduleCommit() {
  if (commit_scheduled_) return;
  commit_scheduled_ = true;
  // Everything the event loop reads before it comes back here goes into the same transaction.
  QTimer::singleShot(0, this, [this] { Commit(); });
}

void CollectionServer::Commit() {
  commit_scheduled_ = false;
  // One transaction at a time: what arrives meanwhile is the next one.
  if (batch_.empty() || !committing_.empty()) return;
  committing_ = std::exchange(batch_, {});
  std::vector<StationReport> reports;
  reports.reserve(committing_.size());
  for (const Waiting& waiting : committing_) {
    if (!waiting.answer) reports.push_back(waiting.report);
  }
  if (reports.empty()) {
    Committed({});
    return;
  }
  QMetaObject::invokeMethod(store_context_, [this, reports = std::move(reports)] {
    StoredReports stored = store_ ? store_(reports) : StoredReports{{}, QStringLiteral("not open")};
    QMetaObject::invokeMethod(this, [this, stored = std::move(stored)] { Committed(stored); }, Qt::QueuedConnection);
  }, Qt::QueuedConnection);
}

void CollectionServer::Committed(const StoredReports& stored) {
  std::vector<Waiting> batch = std::exchange(committing_, {});
  std::size_t report = 0;
  for (Waiting& waiting : batch) {
    if (waiting.answer) {
      Respond(waiting, *waiting.answer);
      continue;
    }
    const std::size_t i = report++;
    if (!stored.error.isEmpty() || i >= stored.outcomes.size()) {
      const QString why = stored.error.isEmpty() ? QStringLiteral("the archive gave no outcome") : stored.error;
      Reject(waiting, {503, QStringLiteral("archive: %1").arg(why), "Retry-After", "10"});
      continue;
    }
    switch (stored.outcomes[i]) {
      case ReportOutcome::kNewBeacon:
        ++counts_.new_beacons;
        ++counts_.accepted;
        break;
      case ReportOutcome::kNewReception:
        ++counts_.accepted;
        break;
      case ReportOutcome::kDuplicate:
        ++counts_.duplicates;
        break;
    }
    // A station that sends a report again did nothing wrong: it gets the same answer.
    Respond(waiting, {201, QString()});
  }
  if (report > 0) ++counts_.batches;
  Commit();
  if (stopping_) ConnectionClosed();
}

void CollectionServer::Reject(Waiting& waiting, const Answer& answer) {
  ++counts_.rejected[ReasonFamily(answer.text)];
  Log(waiting.peer, answer.status, answer.text);
  Respond(waiting, answer);
}

void CollectionServer::Respond(Waiting& waiting, const Answer& answer) {
  // A client that left, or one the guard turned away meanwhile, gets no answer.
#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
  // Qt 6.4 deletes the socket of a client that left, whatever responder still points at it.
  if (waiting.socket.isNull()) return;
#endif
  if (!waiting.socket.isNull() && waiting.socket->state() != QAbstractSocket::ConnectedState) return;
  if (waiting.guard && waiting.guard->Rejecting()) return;
  QByteArray body;
  QByteArray type;
  if (answer.json) {
    body = answer.text.toUtf8();
    type = QByteArrayLiteral("application/json");
  } else if (!answer.text.isEmpty()) {
    body = answer.text.toUtf8() + '\n';
    type = QByteArrayLiteral("text/plain; charset=utf-8");
  }
  Write(waiting.responder, answer.status, body, type, answer.header_name, answer.header_value);
  if (waiting.guard) waiting.guard->Answered();
}

void CollectionServer::Log(const QHostAddress& peer, int status, const QString& reason) {
  log_(QStringLiteral("%1 %2 %3 %4")
           .arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs), peer.toString())
           .arg(status)
           .arg(LogSafe(reason)));
}

void CollectionServer::Stop(std::function<void()> stopped) {
  if (stopping_) return;
  stopping_ = true;
  stopped_ = std::move(stopped);
  if (tcp_server_ != nullptr) tcp_server_->close();
  Commit();
  if (tcp_server_ != nullptr) tcp_server_->CloseAllWhenIdle();
  // A request under way gets the time any request gets, and a moment to read its answer.
  stop_deadline_.start(settings_.limits.request_timeout + std::chrono::seconds(3));
  ConnectionClosed();
}

void CollectionServer::ConnectionClosed() {
  if (!stopping_ || !stopped_) return;
  Commit();
  // Every received request is answered before the end, the deadline or not.
  if (!committing_.empty() || !batch_.empty()) return;
  if (OpenConnections() > 0 && stop_deadline_.isActive()) return;
  stop_deadline_.stop();
  std::exchange(stopped_, {})();
}

}  // namespace qib2
