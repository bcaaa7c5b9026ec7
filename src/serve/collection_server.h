#pragma once
// The collection server: stations submit the beacons they hear as SiDS form POSTs (the body, or
// the same fields in the query string) to "/" or "/api/telemetry/"; each submission is checked,
// turned into a station report and stored with the others that arrived since the last commit,
// one transaction for all, and answered only once that transaction is committed: 201 with an
// empty body, or the status and reason of whatever turned it away. GET /health gives the counts.
// The archive lives on a thread of its own, opened and used there alone: while it commits a batch
// (a WAL checkpoint's sync, a slow database server) the server goes on reading requests, timing
// connections and gathering the next batch.
//
// HTTP is read and written by HttpConnection (serve/http_connection.h): requests on one
// connection are answered in their order however late each answer comes. Other parts of the
// program serve their own paths on the same server through AddRoute: a route gets the whole
// request and an HttpResponder, answers at once or later, whole (Send) or as a stream
// (Start/Write/End, for Server-Sent Events), and is held to the same limits as submissions.

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "archive/submission_store.h"
#include "serve/guarded_tcp_server.h"
#include "serve/http_connection.h"
#include "serve/http_request.h"
#include "serve/rate_limiter.h"
#include "serve/serve_counts.h"
#include "serve/serve_limits.h"
#include "serve/station_tokens.h"

namespace qib2 {

struct ServeSettings {
  std::int64_t norad_id = 0;
  ServeLimits limits;
  std::optional<StationTokens> tokens;   // without: anyone may submit
  std::optional<QSslConfiguration> tls;  // without: plain HTTP
};

class CollectionServer : public QObject {
 public:
  // Stores one batch: SubmissionStore::Store, or anything that keeps reports the same way.
  using StoreBatch = std::function<StoredReports(std::span<const StationReport>)>;
  // Opens the archive on the store's thread: the function that stores there, or empty and why.
  using OpenStore = std::function<StoreBatch(QString& error)>;
  // One line per request turned away; the default writes it to stderr.
  using LogLine = std::function<void(const QString&)>;

  // Answers one request to a route's path, now or later, through the responder.
  using Route = std::function<void(const HttpRequest& request, HttpResponder responder)>;

  CollectionServer(ServeSettings settings, LogLine log = {});
  ~CollectionServer() override;
  CollectionServer(const CollectionServer&) = delete;
  CollectionServer& operator=(const CollectionServer&) = delete;

  // Serves `method` ("GET", "POST", ...) requests to `path` with `route`: the exact path, or
  // every path below it when it ends in "/*". A GET route answers HEAD too (no body is sent).
  // /health and POSTs to the submission paths stay the server's own; a request to a route's path
  // with another method is answered 405 with the methods it takes. Add routes before Listen.
  void AddRoute(const QByteArray& method, const QString& path, Route route);

  // Starts the store's thread and opens the archive there; false and why when it cannot.
  bool OpenArchive(OpenStore open, QString& error);
  // Listens on `address`:`port` (0: any free port); false and why when it cannot.
  bool Listen(const QHostAddress& address, quint16 port, QString& error);
  quint16 Port() const;

  // Takes no new connection, answers every request received whole, commits the last batch and
  // closes every connection as its answers are written; `stopped` runs once all are closed, or
  // after the time a request may take when some client keeps one open.
  void Stop(std::function<void()> stopped);

  // A request a route turned away: counted and logged as the server's own refusals are.
  void Refused(const QHostAddress& peer, int status, const QString& reason);

  const ServeCounts& Counts() const { return counts_; }
  int OpenConnections() const;

 private:
  struct Waiting;
  struct Answer;
  struct Routed {
    QByteArray method;
    QString path;
    Route route;
  };
  void Handle(const HttpRequest& request, HttpResponder responder);
  bool HandleRoute(const HttpRequest& request, HttpResponder& responder);
  void Settle(HttpResponder& responder, const QHostAddress& peer, const Answer& answer);
  void Respond(HttpResponder& responder, const Answer& answer);
  void Log(const QHostAddress& peer, int status, const QString& reason);
  void ScheduleCommit();
  void Commit();
  void Committed(const StoredReports& stored);
  void ConnectionClosed();

  ServeSettings settings_;
  LogLine log_;
  QThread store_thread_;
  QObject* store_context_ = nullptr;  // lives on store_thread_: where batches are stored
  StoreBatch store_;                  // used on store_thread_ alone
  std::vector<Routed> routes_;
  RateLimiter rate_;
  ServeCounts counts_;
  GuardedTcpServer* tcp_server_ = nullptr;  // a child once bound
  std::vector<Waiting> batch_;              // arrived since the last commit began
  std::vector<Waiting> committing_;         // in the transaction under way
  bool commit_scheduled_ = false;
  QString archive_failure_;  // the archive's last reason for a batch it did not take, logged once
  bool stopping_ = false;
  std::function<void()> stopped_;
  QTimer stop_deadline_;
};

}  // namespace qib2
