/*
 * Serves a dashboard's page, its assets and its archive queries over the collection server's
 * routes, and pushes new beacons to viewers as Server-Sent Events. Two threads share the work:
 * requests, responders and the stream list stay with self_, while archive queries run as jobs
 * posted to context_ on thread_, and their answers are posted back. Handle turns away what it can
 * before a job is queued. New beacons take the same round trip through LookForNew, whose result
 * Broadcast writes to the open streams. Open has to succeed before API paths are answered; Stop
 * ends the streams.
 */
#include "serve/dashboard.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <QUrlQuery>
#include <chrono>
#include <utility>

#include "serve/collection_server.h"
#include "serve/dashboard_data.h"
#include "serve/latest_json.h"
#include "serve/viewer_query.h"
#include "serve/viewer_write.h"

namespace qib2 {
namespace {

using namespace std::chrono_literals;

// A stream whose viewer reads slower than beacons come is let go before it holds much memory.
constexpr qint64 kMostUnsent = 256 * 1024;

// One row per asset: either resource or file is filled in, and the empty one tells Asset which
// place to read from.
struct StaticFile {
  const char* path;
  const char* resource;  // in the program, or empty: from the chart library's folder
  const char* file;
  const char* type;
};

constexpr StaticFile kStatic[] = {
    {"/", ":/dashboard/index.html", "", "text/html; charset=utf-8"},
    {"/dashboard.js", ":/dashboard/dashboard.js", "", "text/javascript; charset=utf-8"},
    {"/dashboard.css", ":/dashboard/dashboard.css", "", "text/css; charset=utf-8"},
    {"/favicon.svg", ":/dashboard/favicon.svg", "", "image/svg+xml"},
    {"/dygraph.min.js", "", "dygraph.min.js", "text/javascript; charset=utf-8"},
    {"/dygraph.min.css", "", "dygraph.min.css", "text/css; charset=utf-8"},
};

// Matches the whole path exactly and returns a pointer into the constant table, or nullptr, which
// Handle takes to mean an API path.
const StaticFile* StaticOf(const QString& path) {
  for (const StaticFile& file : kStatic) {
    if (path == QLatin1String(file.path)) return &file;
  }
  return nullptr;
}

bool IsApi(const QString& path) {  // the paths below /api/ that are there
  return path == QLatin1String("/api/latest") || path == QLatin1String("/api/series") || path == QLatin1String("/api/stations") ||
         path == QLatin1String("/api/beacons.csv") || path == QLatin1String("/api/events");
}

// Midnight UTC of the current day in milliseconds since the epoch, whatever the machine's time
// zone: at 14:30 UTC it is the moment 14.5 hours earlier.
std::int64_t DayStartMs() {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  return QDateTime(now.date(), QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch();
}

}  // namespace

// The limiter is built from settings_, since the parameter has been moved from by then. Both
// timers are only set up here; Open starts them once the archive is there.
Dashboard::Dashboard(DashboardSettings settings, ArchiveLocation location, Rejected rejected)
    : settings_(std::move(settings)),
      location_(std::move(location)),
      rejected_(std::move(rejected)),
      rate_(settings_.requests_per_second, settings_.burst) {
  keep_alive_.setInterval(15s);
  QObject::connect(&keep_alive_, &QTimer::timeout, &self_, [this] { Broadcast({}, QByteArrayLiteral("alive"), {}); });
  poll_.setInterval(2s);
  QObject::connect(&poll_, &QTimer::timeout, &self_, [this] { LookForNew(); });
}

// Jobs already queued run before the blocking call that drops data_, so they still find it, and
// data_ ends on the thread that used it. Only then is the thread's loop told to quit; waiting for
// it keeps a job from outliving the members it uses.
Dashboard::~Dashboard() {
  Stop();
  running_.clear();
  if (context_ != nullptr) {
    const auto drop = [this] { data_.reset(); };
    QMetaObject::invokeMethod(context_, drop, Qt::BlockingQueuedConnection);
    context_->deleteLater();
    thread_.quit();
    thread_.wait();
  }
}

// Expects `error` to be empty on entry, because what it holds after the blocking call decides the
// result. On failure data_ stays null and the timers stay off.
bool Dashboard::Open(QString& error) {
  if (!exports_.isValid()) {
    error = QStringLiteral("no folder for exports: %1").arg(exports_.errorString());
    return false;
  }
  thread_.setObjectName(QStringLiteral("viewers"));
  thread_.start();
  context_ = new QObject;
  context_->moveToThread(&thread_);
  // Blocking makes it sound to capture `error` by reference, and lets the result be read as soon
  // as the call returns.
  QMetaObject::invokeMethod(
      context_,
      [&] {
        DashboardData::Opened opened = DashboardData::Open(location_, settings_.limits, QLocale::system());
        if (!opened.data) {
          error = opened.error;
          return;
        }
        // The beacons returned by this first look are dropped, not broadcast; only a failure
        // matters here. data_ is set last, after every step has succeeded.
        if (opened.data->NewBeacons(error); !error.isEmpty()) return;
        // The callback does no work itself but hands over to self_'s thread, where looking_ and
        // the streams are used.
        if (!opened.data->Listen([this] { QMetaObject::invokeMethod(&self_, [this] { LookForNew(); }); }, error)) return;
        data_ = std::move(opened.data);
      },
      Qt::BlockingQueuedConnection);
  if (!error.isEmpty()) return false;
  keep_alive_.start();
  poll_.start();
  return true;
}

// The handlers keep `this`, so the dashboard must outlive the server's use of them. The wildcard
// brings in every path below /api/, and Handle answers 404 for unknown ones.
void Dashboard::Route(CollectionServer& server) {
  for (const StaticFile& file : kStatic) {
    server.AddRoute("GET", QString::fromLatin1(file.path),
                    [this](const HttpRequest& request, HttpResponder responder) { Handle(request, std::move(responder)); });
  }
  server.AddRoute("GET", QStringLiteral("/api/*"),
                  [this](const HttpRequest& request, HttpResponder responder) { Handle(request, std::move(responder)); });
}

// The checks run in order: rate, token, static file, known path, open archive, then query
// parameters. A request costs the archive thread nothing until it has passed them all.
void Dashboard::Handle(const HttpRequest& request, HttpResponder responder) {
  const QString path = request.url.path();
  const QHostAddress& peer = request.peer;
  if (const std::chrono::seconds wait = rate_.Take(peer, RateLimiter::Clock::now()); wait.count() > 0) {
    Refuse(
        responder, peer,
        TextAnswer(429, QStringLiteral("rate limit: more than %1 viewer requests a second").arg(settings_.requests_per_second)));
    return;
  }
  const StaticFile* file = StaticOf(path);
  // Scripts, styles and the icon are given without a token; the page itself and everything under
  // /api/ need one when tokens are set. An unknown API path therefore gets 401 before it could get
  // 404.
  const bool holds_telemetry = file == nullptr || path == QLatin1String("/");
  if (settings_.viewer_tokens && holds_telemetry && !settings_.viewer_tokens->AdmitsAny(ViewerToken(request))) {
    Refuse(responder, peer, TextAnswer(401, QStringLiteral("authorization: this dashboard is shown with a viewer's token")));
    return;
  }
  if (file != nullptr) {
    const ViewerAnswer asset = Asset(path);
    if (asset.status >= 400) {
      Refuse(responder, peer, asset);
    } else {
      WriteViewerAnswer(std::move(responder), asset);
    }
    return;
  }
  if (!IsApi(path)) {
    Refuse(responder, peer,
           TextAnswer(404, QStringLiteral("path: %1 is no part of the API (see docs/dashboard.md)").arg(path.left(100))));
    return;
  }
  if (stopped_ || !data_) {
    Refuse(responder, peer, TextAnswer(503, QStringLiteral("archive: not open")));
    return;
  }
  const QUrlQuery query(request.url);
  if (path == QLatin1String("/api/events")) {
    OpenStream(std::move(responder), peer);
    return;
  }
  if (path == QLatin1String("/api/latest")) {
    Run(std::move(responder), peer, [](DashboardData& data) { return data.Latest(); });
    return;
  }
  if (path == QLatin1String("/api/stations")) {
    // The day is fixed when the request arrives, so a job that waits past midnight still answers
    // for the day it was asked.
    Run(std::move(responder), peer, [day = DayStartMs()](DashboardData& data) { return data.Stations(day); });
    return;
  }
  // Only the CSV export and the series take a range; the paths above have returned by now.
  const ParsedRange range = ParseRange(query);
  if (!range.error.isEmpty()) {
    Refuse(responder, peer, TextAnswer(400, range.error));
    return;
  }
  if (path == QLatin1String("/api/beacons.csv")) {
    Run(std::move(responder), peer,
        [range = range.range, folder = exports_.path()](DashboardData& data) { return data.BeaconsCsv(range, folder); });
    return;
  }
  const ParsedSeries series = ParseSeries(query);
  if (!series.error.isEmpty()) {
    Refuse(responder, peer, TextAnswer(400, series.error));
    return;
  }
  Run(std::move(responder), peer,
      [range = range.range, series](DashboardData& data) { return data.Series(series.channel, range, series.points); });
}

// `path` must be in the table, as the lookup is dereferenced unchecked. The name opened comes from
// the table's row, not from the request.
ViewerAnswer Dashboard::Asset(const QString& path) const {
  const StaticFile& file = *StaticOf(path);
  const QString name = *file.resource != '\0' ? QString::fromLatin1(file.resource)
                                              : settings_.chart_library + u'/' + QString::fromLatin1(file.file);
  QFile asset(name);
  if (!asset.open(QIODevice::ReadOnly)) {
    return TextAnswer(404, QStringLiteral("%1: not installed (%2)").arg(path, asset.errorString()));
  }
  return {200, asset.readAll(), QByteArray(file.type), {}, {}};
}

// The responder stays behind in running_ and only its id travels to the archive thread. It is
// entered before the job is posted, so the reply can find it.
void Dashboard::Run(HttpResponder responder, const QHostAddress& peer, std::function<ViewerAnswer(DashboardData&)> job) {
  const std::uint64_t id = ++next_job_;
  running_.emplace(id, Running{std::move(responder), peer});
  QMetaObject::invokeMethod(context_, [this, id, job = std::move(job)] {
    ViewerAnswer answer = data_ ? job(*data_) : TextAnswer(503, QStringLiteral("archive: not open"));
    QMetaObject::invokeMethod(&self_, [this, id, answer = std::move(answer)] {
      const auto it = running_.find(id);
      // With the entry gone nobody will be sent the answer, so an export file made for it is
      // deleted here.
      if (it == running_.end()) {
        if (!answer.file.isEmpty()) QFile::remove(answer.file);
        return;
      }
      Running waiting = std::move(it->second);
      running_.erase(it);
      if (answer.status >= 400) {
        Refuse(waiting.responder, waiting.peer, answer);
      } else {
        WriteViewerAnswer(std::move(waiting.responder), answer);
      }
    });
  });
}

// Reports the refusal before answering, with the body's text as the reason, so log and viewer get
// the same words.
void Dashboard::Refuse(HttpResponder& responder, const QHostAddress& peer, const ViewerAnswer& answer) {
  if (rejected_) rejected_(peer, answer.status, QString::fromUtf8(answer.body).trimmed());
  WriteViewerAnswer(std::move(responder), answer);
}

void Dashboard::OpenStream(HttpResponder responder, const QHostAddress& peer) {
  // With max_streams at 2, a third viewer gets 503 while two streams are listed.
  if (Streams() >= settings_.max_streams) {
    Refuse(responder, peer,
           TextAnswer(503, QStringLiteral("viewers: %1 event streams are open already").arg(settings_.max_streams)));
    return;
  }
  responder.Start(200, QByteArrayLiteral("text/event-stream"), ViewerHeaders(QByteArrayLiteral("no-store")));
  // A viewer that loses the stream asks again a second later.
  responder.Write(QByteArrayLiteral("retry: 1000\n\n"));
  const std::uint64_t id = ++next_stream_;
  responder.OnClosed([this, id] {
    // Later: the responder that calls this is one of the streams.
    QMetaObject::invokeMethod(
        &self_, [this, id] { streams_.remove_if([id](const Stream& s) { return s.id == id; }); }, Qt::QueuedConnection);
  });
  streams_.push_back({id, std::move(responder)});
}

// Queued, so the caller returns at once and the look happens on self_'s thread.
void Dashboard::BeaconsStored() {
  const auto look = [this] { LookForNew(); };
  QMetaObject::invokeMethod(&self_, look, Qt::QueuedConnection);
}

// At most one look is under way. Calls made meanwhile only set look_again_, so three of them lead
// to one more look, not three, and a beacon stored after the running query read the archive is
// still picked up.
void Dashboard::LookForNew() {
  if (stopped_ || context_ == nullptr) return;
  if (looking_) {
    look_again_ = true;
    return;
  }
  looking_ = true;
  look_again_ = false;
  QMetaObject::invokeMethod(context_, [this] {
    QString error;
    std::vector<NewBeacon> fresh = data_ ? data_->NewBeacons(error) : std::vector<NewBeacon>{};
    QMetaObject::invokeMethod(&self_, [this, fresh = std::move(fresh)] {
      looking_ = false;
      for (const NewBeacon& beacon : fresh) {
        const QJsonObject event{{QStringLiteral("fcpu_time"), FcpuIso(beacon.fcpu_time)},
                                {QStringLiteral("fcpu_seconds"), beacon.fcpu_time},
                                {QStringLiteral("id"), static_cast<qint64>(beacon.id)}};
        // Compact JSON has no line breaks, which matters because Broadcast puts it on a single
        // data: line.
        Broadcast(QByteArrayLiteral("beacon"), QJsonDocument(event).toJson(QJsonDocument::Compact),
                  QByteArray::number(beacon.id));
      }
      if (look_again_) LookForNew();
    });
  });
}

// An empty name sends a comment line, `: alive`, which event-stream clients ignore but which keeps
// traffic on a quiet connection. Otherwise the frame carries id, event and data, ended by a blank
// line.
void Dashboard::Broadcast(const QByteArray& name, const QByteArray& data, const QByteArray& id) {
  QByteArray bytes;
  if (name.isEmpty()) {
    bytes = ": " + data + "\n\n";
  } else {
    bytes = "id: " + id + "\nevent: " + name + "\ndata: " + data + "\n\n";
  }
  for (auto it = streams_.begin(); it != streams_.end();) {
    // A viewer that reads slower than beacons come is let go before it holds much memory.
    if (it->responder.Unsent() > kMostUnsent) it->responder.End();
    // Also drops a stream just ended for its backlog, or one whose write fails; erase gives the
    // next iterator, so the loop must not advance again.
    if (!it->responder.Open() || !it->responder.Write(bytes)) {
      it = streams_.erase(it);
      continue;
    }
    ++it;
  }
}

// Jobs under way keep their entries in running_ and can still be answered. The list is emptied
// before the streams are ended, so nothing run by End finds a half-closed one in it.
void Dashboard::Stop() {
  stopped_ = true;
  keep_alive_.stop();
  poll_.stop();
  for (Stream& stream : std::exchange(streams_, {})) stream.responder.End();
}

}  // namespace qib2
