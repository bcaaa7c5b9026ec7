#include "share/share_sender.h"

#include <QDateTime>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QtGlobal>
#include <algorithm>
#include <iterator>
#include <utility>

#include "share/retry_after.h"
#include "share/sids_form.h"

namespace qib2 {
namespace {

// What of an answer's body is kept: enough for a server's reason, not a whole error page.
constexpr qsizetype kAnswerTextLimit = 200;
// What of an answer's body is read at all; the rest is not waited for.
constexpr qint64 kAnswerBodyLimit = 64 * 1024;
// The shortest wait a Retry-After gives: "0" must not turn into a loop.
constexpr std::chrono::seconds kShortestRetryAfter{1};
// Answers in a row that earn a server one more request at once.
constexpr int kAnswersPerStep = 4;
// Due rows read from the queue at once.
constexpr int kPageRows = 64;

ReceptionTime Now() { return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now()); }

// The budget counts on the steady clock; waits are kept on the wall clock as the queue keeps them.
ReceptionTime WallTimeOf(RequestBudget::Clock::time_point when) {
  return Now() + std::chrono::ceil<std::chrono::milliseconds>(when - RequestBudget::Clock::now());
}

bool IsLater(int http_status) { return http_status == 429 || http_status == 503; }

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
    : queue_(queue), settings_(std::move(settings)), options_(options), budget_(options.budget) {
  // Follow no redirect: a form POST sent on to another address would carry the token there.
  network_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  settle_timer_.setSingleShot(true);
  settle_timer_.setInterval(0);
  QObject::connect(&settle_timer_, &QTimer::timeout, [this] { SettleTaken(); });
  queue_timer_.setSingleShot(true);
  QObject::connect(&queue_timer_, &QTimer::timeout, [this] { WriteHeld(); });
}

ShareSender::~ShareSender() {
  // Taken rows go even now, without the events: whoever listened may be gone.
  for (const Taken& taken : taken_) held_.push_back({HeldWrite::Kind::kRemove, taken.row_id, {}, {}});
  std::vector<std::int64_t> ids;
  for (const HeldWrite& write : held_) {
    if (write.kind == HeldWrite::Kind::kRemove) ids.push_back(write.row_id);
  }
  if (!ids.empty()) queue_.RemoveAll(ids);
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
  if (!settings_.CanSend() || !held_.empty()) return true;
  const ReceptionTime now = Now();
  for (const ShareServer& server : settings_.servers) {
    const QString url = server.url.toString();
    ServerState& state = servers_[url];
    if (state.resume_at > now) continue;
    std::optional<ReceptionTime> budget_until;
    for (const QueuedBeacon& row : queue_.Due(url, now, kPageRows)) {
      if (MaySend(state, row, budget_until)) return false;
    }
  }
  return true;
}

ShareStatus ShareSender::Status() {
  const ShareCounts counts = queue_.Counts();
  ShareStatus status;
  status.sent = sent_;
  status.waiting = counts.waiting;
  status.failed = counts.failed;
  status.last_answers = last_answers_;
  status.set_aside = static_cast<std::int64_t>(set_aside_.size());
  status.queue_error = held_.empty() ? QString() : queue_error_;
  status.held = static_cast<std::int64_t>(held_.size());
  return status;
}

bool ShareSender::Held(std::int64_t row_id) const {
  return std::any_of(held_.begin(), held_.end(), [&](const HeldWrite& write) { return write.row_id == row_id; });
}

bool ShareSender::MaySend(const ServerState& state, const QueuedBeacon& row, std::optional<ReceptionTime>& budget_until) {
  if (Sending(state, row.id) || Held(row.id) || set_aside_.count(row.id) != 0) return false;
  if (const auto until = budget_.BlockedUntil(row.id, RequestBudget::Clock::now())) {
    const ReceptionTime when = WallTimeOf(*until);
    budget_until = budget_until ? std::min(*budget_until, when) : when;
    return false;
  }
  return true;
}

void ShareSender::SetAside(const QueuedBeacon& row, const QString& reason) {
  set_aside_.insert(row.id);
  // Kept out of this run's requests whether or not the damaged file takes the mark.
  queue_.SetAside(row.id, reason);
  if (on_set_aside_) on_set_aside_(row, reason);
  if (on_change_) on_change_(Status());
}

void ShareSender::Hold(HeldWrite write) {
  budget_.SpendUnsettled(write.row_id, RequestBudget::Clock::now());
  held_.push_back(std::move(write));
  queue_error_ = queue_.LastError();
  if (queue_timer_.isActive()) return;
  ++queue_failures_;
  const std::chrono::milliseconds wait = RetryWait(queue_failures_, options_);
  queue_timer_.start(wait);
  if (on_queue_fault_) on_queue_fault_(queue_error_, wait);
}

void ShareSender::WriteHeld() {
  std::vector<HeldWrite> left;
  std::vector<std::int64_t> removed;
  for (HeldWrite& write : held_) {
    if (write.kind == HeldWrite::Kind::kRemove) {
      removed.push_back(write.row_id);
      continue;
    }
    const bool written = write.kind == HeldWrite::Kind::kRetry ? queue_.Retry(write.row_id, write.next_attempt, write.text)
                                                               : queue_.Fail(write.row_id, write.text);
    if (!written) left.push_back(std::move(write));
  }
  if (!removed.empty() && !queue_.RemoveAll(removed)) {
    for (const std::int64_t id : removed) left.push_back({HeldWrite::Kind::kRemove, id, {}, {}});
  }
  held_ = std::move(left);
  if (!held_.empty()) {
    queue_error_ = queue_.LastError();
    ++queue_failures_;
    const std::chrono::milliseconds wait = RetryWait(queue_failures_, options_);
    queue_timer_.start(wait);
    if (on_queue_fault_) on_queue_fault_(queue_error_, wait);
    return;
  }
  queue_failures_ = 0;
  queue_error_.clear();
  if (on_change_) on_change_(Status());
  Kick();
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
  // While the queue cannot take answers nothing new starts: each would be one more it cannot take.
  if (!settings_.CanSend() || stopping_ || !held_.empty()) return;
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
  std::optional<ReceptionTime> budget_until;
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
    if (!MaySend(state, row, budget_until)) continue;
    if (const QString damage = queue_.Damage(row); !damage.isEmpty()) {
      SetAside(row, damage);
      continue;
    }
    Post(server, state, row);
    ++started;
  }
  if (started == 0 && state.in_flight.empty()) {
    // Rows that wait only for answers held or in flight are pumped again when those come; a wake
    // for a moment already past would only read them again and again.
    std::optional<ReceptionTime> next = queue_.NextAttempt(url);
    if (next && *next <= now) next.reset();
    if (budget_until && (!next || *budget_until < *next)) next = budget_until;
    if (next) WakeAt(state, url, *next);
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
  // A compressed answer could unpack to far more than its bounds: none is asked for.
  request.setRawHeader(QByteArrayLiteral("Accept-Encoding"), QByteArrayLiteral("identity"));
  QNetworkReply* reply = network_.post(request, SidsFormBody(row.station, row.frame, row.received));
  // Before the connection below: the body is read to its bound before the reply is settled.
  std::shared_ptr<const BoundedBody> body = BoundReply(*reply, {kAnswerBodyLimit, options_.transfer_timeout});
  state.in_flight[reply] = InFlight{row.id, state.failures, std::move(body)};
  const QString url = server.url.toString();
  QObject::connect(reply, &QNetworkReply::finished, [this, url, reply] { Settle(url, *reply); });
}

void ShareSender::SettleTaken() {
  const std::vector<Taken> taken = std::exchange(taken_, {});
  std::vector<std::int64_t> ids;
  ids.reserve(taken.size());
  for (const Taken& row : taken) ids.push_back(row.row_id);
  // The servers have them either way; rows the queue cannot take out are held, never sent again.
  if (!queue_.RemoveAll(ids)) {
    for (const std::int64_t id : ids) Hold({HeldWrite::Kind::kRemove, id, {}, {}});
  }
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

void ShareSender::Later(ServerState& state, const InFlight& request, std::optional<std::chrono::seconds> retry_after,
                        const QString& text) {
  const ReceptionTime now = Now();
  const bool first = request.failures_at_start == state.failures;
  if (first) ++state.failures;
  if (retry_after) {
    // The server's own word on when to come back, within bounds, instead of the doubling waits.
    const std::chrono::milliseconds wait =
        std::clamp<std::chrono::milliseconds>(*retry_after, kShortestRetryAfter, options_.longest_retry_after);
    state.resume_at = first ? now + wait : std::max(state.resume_at, now + wait);
  } else if (first) {
    state.resume_at = now + RetryWait(state.failures, options_);
  }
  state.taken_in_a_row = 0;
  // The row goes back among the due ones; the page read before is out of date.
  state.page.clear();
  budget_.SpendUnsettled(request.row_id, RequestBudget::Clock::now());
  const ReceptionTime next = std::max(state.resume_at, now);
  if (!queue_.Retry(request.row_id, next, text)) Hold({HeldWrite::Kind::kRetry, request.row_id, next, text});
}

void ShareSender::Settle(const QString& url, QNetworkReply& reply) {
  ServerState& state = servers_[url];
  const auto found = state.in_flight.find(&reply);
  if (found == state.in_flight.end()) return;
  const InFlight request = found->second;
  state.in_flight.erase(found);
  reply.deleteLater();
  const BoundedBody& body = *request.body;
  const QVariant status_attribute = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
  const int http_status = status_attribute.isValid() ? status_attribute.toInt() : 0;
  const QNetworkReply::NetworkError error = reply.error();
  // An HTTP error is the server's answer; a network, proxy or TLS error, a timeout or a broken
  // answer is none, even where the status line came before it. A body cut at its bound is whole
  // enough: the status said what the server made of the beacon.
  const bool network_error = error < QNetworkReply::ContentAccessDenied || error == QNetworkReply::ProtocolFailure;
  const bool answered = !body.timed_out && http_status != 0 && (error == QNetworkReply::NoError || !network_error || body.cut);
  ServerAnswer answer;
  answer.http_status = answered ? http_status : 0;
  if (answered && http_status >= 200 && http_status < 300) {
    answer.ok = true;
    answer.text = AnswerText(http_status, body.kept);
    state.failures = 0;
    ++state.taken_in_a_row;
    ++state.settling;
    // Taken out with the others whose answers came in the same pass of the event loop: one
    // transaction for them all instead of one each.
    taken_.push_back({url, request.row_id, answer});
    settle_timer_.start();
    return;
  } else if (answered && http_status >= 400 && http_status < 500 && !IsLater(http_status)) {
    answer.text = Redacted(AnswerText(http_status, body.kept));
    if (!queue_.Fail(request.row_id, answer.text)) Hold({HeldWrite::Kind::kFail, request.row_id, {}, answer.text});
    ++state.taken_in_a_row;
  } else {
    std::optional<std::chrono::seconds> retry_after;
    if (answered && IsLater(http_status)) {
      retry_after = ParseRetryAfter(reply.rawHeader(QByteArrayLiteral("Retry-After")), QDateTime::currentDateTimeUtc());
    }
    if (answered) {
      answer.text = Redacted(AnswerText(http_status, body.kept));
    } else if (body.timed_out) {
      answer.text = QStringLiteral("no whole answer within %1 ms").arg(options_.transfer_timeout.count());
    } else {
      answer.text = Redacted(reply.errorString());
    }
    Later(state, request, retry_after, answer.text);
  }
  const QString name = ServerDisplayName(QUrl(url));
  last_answers_[name] = answer;
  if (on_attempt_) on_attempt_(name, answer);
  if (on_change_) on_change_(Status());
  if (const ShareServer* server = settings_.FindServer(url)) Pump(*server);
}

}  // namespace qib2
