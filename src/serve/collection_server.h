#pragma once
// The collection server: stations submit the beacons they hear as SiDS form POSTs (the body, or
// the same fields in the query string) to "/" or "/api/telemetry/"; each submission is checked,
// turned into a station report and stored with the others that arrived since the last commit,
// one transaction for all, and answered only once that transaction is committed: 201 with an
// empty body, or the status and reason of whatever turned it away. GET /health gives the counts.
// One thread: the archive is used on the thread that opened it.

#include <QHostAddress>
#include <QHttpServerResponder>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QTimer>
#include <QtHttpServer/QAbstractHttpServer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "archive/submission_store.h"
#include "serve/guarded_tcp_server.h"
#include "serve/rate_limiter.h"
#include "serve/serve_counts.h"
#include "serve/serve_limits.h"
#include "serve/station_tokens.h"

namespace qib2 {

struct ServeSettings {
  std::int64_t norad_id = 0;
  ServeLimits limits;
  std::optional<StationTokens> tokens;     // without: anyone may submit
  std::optional<QSslConfiguration> tls;    // without: plain HTTP
};

class CollectionServer : public QAbstractHttpServer {
 public:
  // Stores one batch: SubmissionStore::Store, or anything that keeps reports the same way.
  using StoreBatch = std::function<StoredReports(std::span<const StationReport>)>;
  // One line per request turned away; the default writes it to stderr.
  using LogLine = std::function<void(const QString&)>;

  CollectionServer(ServeSettings settings, StoreBatch store, LogLine log = {});
  ~CollectionServer() override;

  // Listens on `address`:`port` (0: any free port); false and why when it cannot.
  bool Listen(const QHostAddress& address, quint16 port, QString& error);
  quint16 Port() const;

  // Takes no new connection, answers every request received whole, commits the last batch and
  // closes every connection as its answers are written; `stopped` runs once all are closed, or
  // after the time a request may take when some client keeps one open.
  void Stop(std::function<void()> stopped);

  const ServeCounts& Counts() const { return counts_; }
  int OpenConnections() const;

 protected:
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
  bool handleRequest(const QHttpServerRequest& request, QHttpServerResponder& responder) override;
  void missingHandler(const QHttpServerRequest& request, QHttpServerResponder& responder) override;
#else
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
  void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;
#endif

 private:
  struct Waiting;
  struct Answer;
  void Handle(const QHttpServerRequest& request, Waiting waiting);
  void Respond(Waiting& waiting, const Answer& answer);
  void Reject(Waiting& waiting, const Answer& answer);
  void Log(const QHostAddress& peer, int status, const QString& reason);
  void ScheduleCommit();
  void Commit();
  void ConnectionClosed();

  ServeSettings settings_;
  StoreBatch store_;
  LogLine log_;
  RateLimiter rate_;
  ServeCounts counts_;
  GuardedTcpServer* tcp_server_ = nullptr;  // a child once bound
  std::vector<Waiting> batch_;
  bool commit_scheduled_ = false;
  bool stopping_ = false;
  std::function<void()> stopped_;
  QTimer stop_deadline_;
};

}  // namespace qib2
