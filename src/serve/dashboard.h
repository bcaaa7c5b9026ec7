#pragma once
// The dashboard a collection server serves beside the submissions: the page, its scripts and
// styles, the API it reads (the newest beacon, reduced series, stations, the capture CSV of a
// range) and a stream of events, one per stored beacon. Viewers only read: GET alone, their own
// rate budget and a cap on open streams, so that no number of viewers takes from the stations
// what their submissions need; the archive's reads run on a thread and a connection of their
// own. On PostgreSQL, every server on the archive tells the others of the beacons it stored.

#include <QHostAddress>
#include <QObject>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <cstdint>
#include <unordered_map>

#include "archive/archive_location.h"
#include "beacon/limits.h"
#include "serve/http_connection.h"
#include "serve/http_request.h"
#include "serve/rate_limiter.h"
#include "serve/station_tokens.h"
#include "serve/viewer_answer.h"

namespace qib2 {

class DashboardData;

struct DashboardSettings {
  LimitsTable limits;
  std::optional<StationTokens> viewer_tokens;  // without: anyone may look
  int max_streams = 128;                       // open event streams; 503 beyond
  double requests_per_second = 20;             // per viewer address, apart from the stations' budget
  double burst = 120;                          // a page opens with a handful of requests at once
  QString chart_library = QStringLiteral("/usr/share/javascript/dygraphs");
};

class CollectionServer;

class Dashboard {
 public:
  using Rejected = std::function<void(const QHostAddress& peer, int status, const QString& reason)>;

  Dashboard(DashboardSettings settings, ArchiveLocation location, Rejected rejected);
  ~Dashboard();
  Dashboard(const Dashboard&) = delete;
  Dashboard& operator=(const Dashboard&) = delete;

  // Opens the archive for reading on the viewers' thread; false and why when it cannot.
  bool Open(QString& error);
  // Serves the page and the API on `server`'s routes (GET "/"; a POST there stays a submission).
  void Route(CollectionServer& server);

  void Handle(const HttpRequest& request, HttpResponder responder);

  // This server has committed new beacons: every stream hears of them. Called from any thread.
  void BeaconsStored();
  // Ends every stream; answers still being made go unanswered.
  void Stop();
  int Streams() const { return static_cast<int>(streams_.size()); }

 private:
  struct Stream {
    std::uint64_t id = 0;
    HttpResponder responder;
  };
  void Refuse(HttpResponder& responder, const QHostAddress& peer, const ViewerAnswer& answer);
  void Run(HttpResponder responder, const QHostAddress& peer, std::function<ViewerAnswer(DashboardData&)> job);
  void OpenStream(HttpResponder responder, const QHostAddress& peer);
  void LookForNew();
  void Broadcast(const QByteArray& name, const QByteArray& data, const QByteArray& id);
  ViewerAnswer Asset(const QString& path) const;

  DashboardSettings settings_;
  ArchiveLocation location_;
  Rejected rejected_;
  RateLimiter rate_;
  QThread thread_;
  QObject* context_ = nullptr;           // lives on thread_: where the archive is read
  std::unique_ptr<DashboardData> data_;  // used on thread_ alone
  QObject self_;                         // on the server's thread: where answers come back to
  QTemporaryDir exports_;
  struct Running {
    HttpResponder responder;  // used on the server's thread alone, while the answer is made
    QHostAddress peer;
  };
  std::unordered_map<std::uint64_t, Running> running_;
  std::uint64_t next_job_ = 0;
  std::uint64_t next_stream_ = 0;
  std::list<Stream> streams_;
  QTimer keep_alive_;
  QTimer poll_;  // other writers of the archive (an import, a live reception) notify no one
  bool looking_ = false;
  bool look_again_ = false;
  bool stopped_ = false;
};

}  // namespace qib2
