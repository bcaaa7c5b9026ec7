#include "share/share_sender.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QtGlobal>
#include <algorithm>
#include <iterator>
#include <utility>

#include "share/sids_form.h"

namespace qib2 {
namespace {

// What of an answer's body is kept: enough for a server's reason, not a whole error page.
constexpr qsizetype kAnswerTextLimit = 200;
// Answers in a row that earn a server one more request at once.
constexpr int kAnswersPerStep = 4;
// Due rows read from the queue at once.
constexpr int kPageRows = 64;

ReceptionTime Now() { return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now()); }

QString AnswerText(int http_status, const QByteArray& body) {
  QString text = QString::fromUtf8(body).simplified();
  if (text.size() > kAnswerTextLimit) text = text.left(kAnswerTextLimit) + QStringLiteral("...");
  return text.isEmpty() ? QString::number(http_status) : QStringLiteral("%1: %2").arg(http_status).arg(text);
}

}  // namespace

std::chrono::milliseconds RetryWait(int failures, const ShareSenderOptions& options) {
  std::chrono::milliseconds wait = options.first_wait;
  for (int i = 1; i < failures && wait < options.longest_wait; ++i) wait *= 2;
  return std::min(wait, options.longest_wait);
}

ShareSender::ShareSender(ShareQueue& queue, ShareSettings settings, ShareSenderOptions options)
    : queue_(queue), settings_(std::move(settings)), options_(options) {
  // Follow no redirect: a form POST sent on to another address would carry the token there.
  network_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  settle_timer_.setSingleShot(true);
  settle_timer_.setInterval(0);
  QObject::connect(&settle_timer_, &QTimer::timeout, [this] { SettleTaken(); });
}

ShareSender::~ShareSender() {
  // Taken rows go even now, without the events: whoever listened may be gone.
  if (!taken_.empty()) {
    std::vector<std::int64_t> ids;
    for (const Taken& taken : taken_) ids.push_back(taken.row_id);
    queue_.RemoveAll(ids);
  }
  for (auto& [url, state] : servers_) {
    for (const auto& entry : std::exchange(state.in_flight, {})) {
      QNetworkReply* reply = entry.first;
      reply->disconnect();
      reply->abort();
      delete reply;
    }
  }
}

void ShareSender::AddCaCertificates(const QList<QSslCertificate>& certificates) { extra_cas_ += certificates; }

void ShareSender::Kick() {
  if (!settings_.CanSend()) return;
  // Rows queued since a page was read may be older than the rest of it.
  for (auto& [url, state] : servers_) state.page.clear();
  for (const ShareServer& server : settings_.servers) Pump(server);
}

bool ShareSender::Idle() const {
  return taken_.empty() &&
         std::all_of(servers_.begin(), servers_.end(), [](const auto& entry) { return entry.second.in_flight.empty(); });
}

bool ShareSender::NothingDueNow() {
  if (!Idle()) return false;
  if (!settings_.CanSend()) return true;
  const ReceptionTime now = Now();
  for (const ShareServer& server : settings_.servers) {
    const QString url = server.url.toString();
    const auto state = servers_.find(url);
    if (state != servers_.end() && state->second.resume_at > now) continue;
    if (!queue_.Due(url, now, 1).empty()) return false;
  }
  return true;
}

ShareStatus ShareSender::Status() {
  const ShareCounts counts = queue_.Counts();
  return {sent_, counts.waiting, counts.failed, last_answers_};
}

void ShareSender::WakeAt(ServerState& state, const QString& url, ReceptionTime when) {
  if (!state.timer) {
    state.timer = std::make_unique<QTimer>();
    state.timer->setSingleShot(true);
    QObject::connect(state.timer.get(), &QTimer::timeout, [this, url] {
      if (const ShareServer* server = settings_.FindServer(url)) Pump(*server);
    });
  }
  const auto wait = std::max(std::chrono::milliseconds(0), when - Now());
  state.timer->start(wait);
}

bool ShareSender::Sending(const ServerState& state, std::int64_t row_id) const {
  return std::any_of(state.in_flight.begin(), state.in_flight.end(),
                     [&](const auto& entry) { return entry.second.row_id == row_id; }) ||
         std::any_of(taken_.begin(), taken_.end(), [&](const Taken& taken) { return taken.row_id == row_id; });
}

int ShareSender::Allowed(const ServerState& state) const {
  if (state.failures > 0) return 1;
  return std::clamp(1 + state.taken_in_a_row / kAnswersPerStep, 1, std::max(1, options_.max_in_flight));
}

void ShareSender::Pump(const ShareServer& server) {
  if (!settings_.CanSend() || stopping_) return;
  const QString url = server.url.toString();
  ServerState& state = servers_[url];
  const int in_flight = static_cast<int>(state.in_flight.size());
  // A row taken but not yet out of the queue holds its place: a kill then sends again no more
  // beacons than may be in flight.
  const int free = Allowed(state) - in_flight - state.settling;
  if (free <= 0) return;
  const ReceptionTime now = Now();
  if (state.resume_at > now) {
    WakeAt(state, url, state.resume_at);
    return;
  }
  int started = 0;
  bool read = false;
  while (started < free) {
    if (state.page.empty()) {
      if (read) break;
      read = true;
      // The queue still holds the rows in flight and those the server took that wait to be
      // taken out (a timer may pump then). They leave the page now: once their answers are in
      // and they are out of the queue, nothing would tell them from rows never sent.
      std::vector<QueuedBeacon> due = queue_.Due(url, now, kPageRows);
      for (QueuedBeacon& row : due) {
        if (!Sending(state, row.id)) state.page.push_back(std::move(row));
      }
      continue;
    }
    const QueuedBeacon row = std::move(state.page.front());
    state.page.pop_front();
    if (Sending(state, row.id)) continue;
    Post(server, state, row);
    ++started;
  }
  if (started == 0 && state.in_flight.empty()) {
    if (const std::optional<ReceptionTime> next = queue_.NextAttempt(url)) WakeAt(state, url, *next);
  }
}

void ShareSender::Post(const ShareServer& server, ServerState& state, const QueuedBeacon& row) {
  QNetworkRequest request = SidsRequest(server);
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
  request.setTransferTimeout(options_.transfer_timeout);
#else
  request.setTransferTimeout(static_cast<int>(options_.transfer_timeout.count()));
#endif
  if (!extra_cas_.isEmpty()) {
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.addCaCertificates(extra_cas_);
    request.setSslConfiguration(ssl);
  }
  QNetworkReply* reply = network_.post(request, SidsFormBody(row.station, row.frame, row.received));
  state.in_flight[reply] = InFlight{row.id, state.failures};
  const QString url = server.url.toString();
  QObject::connect(reply, &QNetworkReply::finished, [this, url, reply] { Settle(url, *reply); });
}

void ShareSender::SettleTaken() {
  const std::vector<Taken> taken = std::exchange(taken_, {});
  std::vector<std::int64_t> ids;
  ids.reserve(taken.size());
  for (const Taken& row : taken) ids.push_back(row.row_id);
  queue_.RemoveAll(ids);
  sent_ += static_cast<std::int64_t>(taken.size());
  std::vector<QString> urls;
  for (const Taken& row : taken) {
    --servers_[row.url].settling;
    const QString name = ServerDisplayName(QUrl(row.url));
    last_answers_[name] = row.answer;
    if (on_attempt_) on_attempt_(name, row.answer);
    if (on_change_) on_change_(Status());
    if (std::find(urls.begin(), urls.end(), row.url) == urls.end()) urls.push_back(row.url);
  }
  for (const QString& url : urls) {
    if (const ShareServer* server = settings_.FindServer(url)) Pump(*server);
  }
}

QString ShareSender::Redacted(QString text) const {
  for (const ShareServer& server : settings_.servers) {
    if (!server.token.isEmpty()) text.replace(server.token, QStringLiteral("[token]"));
  }
  return text;
}

void ShareSender::Settle(const QString& url, QNetworkReply& reply) {
  ServerState& state = servers_[url];
  const auto found = state.in_flight.find(&reply);
  if (found == state.in_flight.end()) return;
  const InFlight request = found->second;
  state.in_flight.erase(found);
  reply.deleteLater();
  const QVariant status_attribute = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
  const int http_status = status_attribute.isValid() ? status_attribute.toInt() : 0;
  const QNetworkReply::NetworkError error = reply.error();
  // An HTTP error is the server's answer; a network, proxy or TLS error, a timeout or a broken
  // answer is none, even where the status line came before it.
  const bool network_error = error < QNetworkReply::ContentAccessDenied || error == QNetworkReply::ProtocolFailure;
  const bool answered = http_status != 0 && (error == QNetworkReply::NoError || !network_error);
  ServerAnswer answer;
  answer.http_status = answered ? http_status : 0;
  const ReceptionTime now = Now();
  if (answered && http_status >= 200 && http_status < 300) {
    answer.ok = true;
    answer.text = AnswerText(http_status, reply.readAll());
    state.failures = 0;
    ++state.taken_in_a_row;
    ++state.settling;
    // Taken out with the others whose answers came in the same pass of the event loop: one
    // transaction for them all instead of one each.
    taken_.push_back({url, request.row_id, answer});
    settle_timer_.start();
    return;
  } else if (answered && http_status >= 400 && http_status < 500) {
    answer.text = Redacted(AnswerText(http_status, reply.readAll()));
    queue_.Fail(request.row_id, answer.text);
    ++state.taken_in_a_row;
  } else {
    answer.text = answered ? Redacted(AnswerText(http_status, reply.readAll())) : Redacted(reply.errorString());
    if (request.failures_at_start == state.failures) {
      ++state.failures;
      state.resume_at = now + RetryWait(state.failures, options_);
    }
    state.taken_in_a_row = 0;
    // The row goes back among the due ones; the page read before is out of date.
    state.page.clear();
    queue_.Retry(request.row_id, std::max(state.resume_at, now), answer.text);
  }
  const QString name = ServerDisplayName(QUrl(url));
  last_answers_[name] = answer;
  if (on_attempt_) on_attempt_(name, answer);
  if (on_change_) on_change_(Status());
  if (const ShareServer* server = settings_.FindServer(url)) Pump(*server);
}

}  // namespace qib2
