#pragma once
// The collection server: stations submit the beacons they hear as SiDS form POSTs (the body, or
// the same fields in the query string) to "/" or "/api/telemetry/"; each submission is checked,
// turned into a station report and stored with the others that arrived since the last commit,
// one transaction for all, and answered only once that transaction is committed: 201 with an
// empty body, or the status and reason of whatever turned it away. GET /health gives the counts.
// The archive lives on a thread of its own, opened and used there alone: while it commits a batch
// (a WAL checkpoint's sync, a slow database server) the server goes on reading requests, timing
// connections and gathering the next batch.

#include <QHostAddress>
#include <QHttpServerResponder>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QThread>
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
  // Opens the archive on the store's thread: the function that stores there, or empty and why.
  using OpenStore = std::function<StoreBatch(QString& error)>;
  // One line per request turned away; the default writes it to stderr.
  using LogLine = std::function<void(const QString&)>;

  CollectionServer(ServeSettings settings, LogLine log = {});
  ~CollectionServer() override;

  // Starts the store's thread and opens the archive there; false and why when it cannot.
  bool OpenArchive(OpenStore open, QString& error);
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
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
  bool handleRequest(const QHttpServerRequest& request, QHttpServerResponder& responder) override;
  void missingHandler(const QHttpServerRequest& request, QHttpServerResponder& responder) override;
#elif QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
  bool handleRequest(const QHttpServerRequest& request, QHttpServerResponder& responder) override;
  void missingHandler(const QHttpServerRequest& request, QHttpServerResponder&& responder) override;
#else
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
  void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;
#endif

 private:
  struct Waiting;
  struct Answer;
  void Handle(const QHttpServerRequest& request, Waiting waiting);
  void Settle(Waiting waiting, const Answer& answer);
  void Respond(Waiting& waiting, const Answer& answer);
  void Reject(Waiting& waiting, const Answer& answer);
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
  RateLimiter rate_;
  ServeCounts counts_;
  GuardedTcpServer* tcp_server_ = nullptr;  // a child once bound
  std::vector<Waiting> batch_;      // arrived since the last commit began
  std::vector<Waiting> committing_; // in the transaction under way
  bool commit_scheduled_ = false;
  bool stopping_ = false;
  std::function<void()> stopped_;
  QTimer stop_deadline_;
};

}  // namespace qib2
