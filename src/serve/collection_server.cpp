#include "serve/collection_server.h"

#include <QDateTime>
#include <QUrl>
#include <cstdio>
#include <optional>
#include <utility>

#include "serve/submission_report.h"
#include "share/sids_submission.h"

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

// A submission whose answer waits for its batch's commit.
struct CollectionServer::Waiting {
  HttpResponder responder;
  QHostAddress peer;
  StationReport report{};
};

namespace {

bool IsSubmissionPath(const QString& path) {
  return path == QLatin1String("/") || path == QLatin1String("/api/telemetry/") || path == QLatin1String("/api/telemetry");
}

// "Bearer TOKEN", or "Token TOKEN" as SatNOGS DB's clients send it; empty otherwise.
QByteArray BearerToken(const HttpRequest& request) {
  const QByteArray value = request.Header("authorization").trimmed();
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

bool RouteTakes(const QString& route, const QString& path) {
  if (route.endsWith(QLatin1String("/*"))) return path.startsWith(route.chopped(1)) || path == route.chopped(2);
  return route == path;
}

}  // namespace

CollectionServer::CollectionServer(ServeSettings settings, LogLine log)
    : settings_(std::move(settings)), log_(std::move(log)), rate_(settings_.limits.requests_per_second, settings_.limits.burst) {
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
    const auto close_store = [this] { store_ = {}; };
    QMetaObject::invokeMethod(store_context_, close_store, Qt::BlockingQueuedConnection);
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
  const auto open_store = [&] { store_ = open(error); };
  QMetaObject::invokeMethod(store_context_, open_store, Qt::BlockingQueuedConnection);
  return static_cast<bool>(store_);
}

bool CollectionServer::Listen(const QHostAddress& address, quint16 port, QString& error) {
  HttpConnection::Hooks hooks;
  hooks.request = [this](HttpRequest request, HttpResponder responder) { Handle(request, std::move(responder)); };
  hooks.rejected = [this](const QHostAddress& peer, int status, const QString& reason) {
    ++counts_.rejected[ReasonFamily(reason)];
    Log(peer, status, reason);
  };
  hooks.closed = [this](HttpConnection*) {
    if (stopping_) QTimer::singleShot(0, this, [this] { ConnectionClosed(); });
  };
  auto server = std::make_unique<GuardedTcpServer>(settings_.limits, settings_.tls, std::move(hooks));
  if (!server->listen(address, port)) {
    error = QStringLiteral("cannot listen on %1:%2: %3").arg(address.toString()).arg(port).arg(server->errorString());
    return false;
  }
  tcp_server_ = server.release();
  tcp_server_->setParent(this);
  return true;
}

void CollectionServer::AddRoute(const QByteArray& method, const QString& path, Route route) {
  routes_.push_back({method, path, std::move(route)});
}

quint16 CollectionServer::Port() const { return tcp_server_ != nullptr ? tcp_server_->serverPort() : 0; }

int CollectionServer::OpenConnections() const { return tcp_server_ != nullptr ? tcp_server_->Open() : 0; }

void CollectionServer::Handle(const HttpRequest& request, HttpResponder responder) {
  const QString path = request.url.path();
  const QByteArray& method = request.method;
  const QHostAddress& peer = request.peer;
  const bool get = method == "GET" || method == "HEAD";
  if (path == QLatin1String("/health")) {
    if (!get) {
      Settle(responder, peer, {405, QStringLiteral("method: /health takes GET"), "Allow", "GET, HEAD"});
      return;
    }
    Settle(responder, peer, {200, QString::fromUtf8(counts_.Json(OpenConnections())), {}, {}, true});
    return;
  }
  if (!(IsSubmissionPath(path) && method == "POST") && HandleRoute(request, responder)) return;
  if (!IsSubmissionPath(path)) {
    Settle(responder, peer, {404, QStringLiteral("path: %1 takes nothing (submit to / or /api/telemetry/)").arg(path.left(100))});
    return;
  }
  if (method != "POST") {
    Settle(responder, peer, {405, QStringLiteral("method: submissions are POSTed"), "Allow", "POST"});
    return;
  }
  if (const std::chrono::seconds wait = rate_.Take(peer, RateLimiter::Clock::now()); wait.count() > 0) {
    Settle(responder, peer,
           {429, QStringLiteral("rate limit: more than %1 requests a second").arg(settings_.limits.requests_per_second),
            "Retry-After", QByteArray::number(static_cast<qint64>(wait.count()))});
    return;
  }
  QByteArray token;
  if (settings_.tokens) {
    token = BearerToken(request);
    if (token.isEmpty()) {
      Settle(responder, peer,
             {401, QStringLiteral("authorization: this server takes submissions with a station's token"), "WWW-Authenticate",
              "Bearer"});
      return;
    }
  }
  // Some clients send the fields in the query string of an empty POST.
  const QByteArray form = request.body.isEmpty() ? request.url.query(QUrl::FullyEncoded).toLatin1() : request.body;
  ParsedSubmission parsed = ParseSidsSubmission(form, settings_.norad_id);
  if (!parsed.submission) {
    Settle(responder, peer, {400, parsed.error});
    return;
  }
  if (settings_.tokens && !settings_.tokens->Admits(parsed.submission->station.callsign, token)) {
    Settle(responder, peer,
           {403, QStringLiteral("authorization: the token is not %1's").arg(parsed.submission->station.callsign)});
    return;
  }
  SubmittedReport report = ReportOf(*parsed.submission);
  if (!report.report) {
    Settle(responder, peer, {400, report.error});
    return;
  }
  batch_.push_back({std::move(responder), peer, std::move(*report.report)});
  ScheduleCommit();
}

bool CollectionServer::HandleRoute(const HttpRequest& request, HttpResponder& responder) {
  const QString path = request.url.path();
  QByteArray allowed;
  for (const Routed& routed : routes_) {
    if (!RouteTakes(routed.path, path)) continue;
    if (routed.method == request.method || (routed.method == "GET" && request.method == "HEAD")) {
      routed.route(request, std::move(responder));
      return true;
    }
    allowed += (allowed.isEmpty() ? "" : ", ") + routed.method + (routed.method == "GET" ? ", HEAD" : "");
  }
  if (allowed.isEmpty()) return false;
  if (IsSubmissionPath(path)) allowed += ", POST";
  Settle(responder, request.peer,
         {405, QStringLiteral("method: %1 takes %2").arg(path.left(100), QString::fromLatin1(allowed)), "Allow", allowed});
  return true;
}

void CollectionServer::Settle(HttpResponder& responder, const QHostAddress& peer, const Answer& answer) {
  if (answer.status >= 400) {
    ++counts_.rejected[ReasonFamily(answer.text)];
    Log(peer, answer.status, answer.text);
  }
  // The connection writes it after the answers to the requests before it.
  Respond(responder, answer);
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
  for (const Waiting& waiting : committing_) reports.push_back(waiting.report);
  QMetaObject::invokeMethod(
      store_context_,
      [this, reports = std::move(reports)] {
        StoredReports stored = store_ ? store_(reports) : StoredReports{{}, QStringLiteral("not open")};
        auto committed = [this, stored = std::move(stored)] { Committed(stored); };
        QMetaObject::invokeMethod(this, std::move(committed), Qt::QueuedConnection);
      },
      Qt::QueuedConnection);
}

void CollectionServer::Committed(const StoredReports& stored) {
  std::vector<Waiting> batch = std::exchange(committing_, {});
  std::size_t report = 0;
  if (!stored.error.isEmpty() || stored.outcomes.size() < batch.size()) {
    // The operator reads the archive's own words, once for as long as they stay the same (a
    // database server that is down fails every batch alike); clients get the server's, never a
    // table's, constraint's or key's name from the database.
    const QString why = stored.error.isEmpty() ? QStringLiteral("the archive gave no outcome") : stored.error;
    if (why != archive_failure_) {
      archive_failure_ = why;
      log_(QStringLiteral("%1 archive: submissions not stored, answered 503: %2")
               .arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs), LogSafe(why)));
    }
  } else if (!archive_failure_.isEmpty()) {
    archive_failure_.clear();
    log_(
        QStringLiteral("%1 archive: storing submissions again").arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)));
  }
  for (Waiting& waiting : batch) {
    const std::size_t i = report++;
    if (!stored.error.isEmpty() || i >= stored.outcomes.size()) {
      const Answer answer{503, QStringLiteral("archive: cannot store submissions now, try again later"), "Retry-After", "10"};
      ++counts_.rejected[ReasonFamily(answer.text)];
      Respond(waiting.responder, answer);
      continue;
    }
    switch (stored.outcomes[i]) {
      case ReportOutcome::kNewBeacon:
        ++counts_.new_beacons;
        ++counts_.accepted;
        break;
      case ReportOutcome::kNewReception: ++counts_.accepted; break;
      case ReportOutcome::kDuplicate: ++counts_.duplicates; break;
    }
    // A station that sends a report again did nothing wrong: it gets the same answer.
    Respond(waiting.responder, {201, QString()});
  }
  if (report > 0) ++counts_.batches;
  Commit();
  if (stopping_) ConnectionClosed();
}

void CollectionServer::Respond(HttpResponder& responder, const Answer& answer) {
  QByteArray body;
  QByteArray type;
  if (answer.json) {
    body = answer.text.toUtf8();
    type = QByteArrayLiteral("application/json");
  } else if (!answer.text.isEmpty()) {
    body = answer.text.toUtf8() + '\n';
    type = QByteArrayLiteral("text/plain; charset=utf-8");
  }
  HttpHeaders headers;
  if (!answer.header_name.isEmpty()) headers.emplace_back(answer.header_name, answer.header_value);
  responder.Send(answer.status, body, type, headers);
}

void CollectionServer::Refused(const QHostAddress& peer, int status, const QString& reason) {
  ++counts_.rejected[ReasonFamily(reason)];
  Log(peer, status, reason);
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
