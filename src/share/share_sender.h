#pragma once
// Sends the queue's beacons to their servers over HTTP or HTTPS on kept-alive connections, and
// settles each by the answer: any 2xx means the server has it (the row goes); a 4xx means it
// never will (the row stays, failed, with the server's words), except 429 (too many requests),
// which like 503 means later; a 5xx, a network error or no whole answer within the transfer
// timeout means later too: that server waits, as long as its Retry-After says or longer after
// each failure in a row, before its next attempt. Certificates are verified as Qt does by
// default; a certificate error is never ignored. Of an answer's body only the first 64 KiB are
// read, and no request lasts longer than the transfer timeout, however slowly its answer comes.
//
// Nothing the sender cannot settle is sent again at once. A row is checked before it is sent
// (ShareQueue::Damage) and one damaged on the disk is set aside, never sent. An answer the queue
// cannot record (a full disk, a damaged file) is held in memory, its row sent no more, and the
// sender starts nothing until the queue takes the held answers, tried again after waits that
// double as a server's do. Under all of it a budget (RequestBudget) bounds the requests that
// settle nothing: a few a minute per beacon, a hundred or so a minute in all.
//
// A server gets one request at a time until it has taken several in a row, then more at once, up
// to `max_in_flight` (each on a connection of its own, as QNetworkAccessManager opens up to six per
// host): a backlog drains several times faster, while a server that is down or struggling sees a
// single request after each wait and a few beacons go over one connection. First attempts start
// oldest reception first whatever the number in flight.
//
// Lives on one thread with an event loop, as its QNetworkAccessManager does.

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QSslCertificate>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "share/bounded_reply.h"
#include "share/request_budget.h"
#include "share/share_queue.h"
#include "share/share_settings.h"

class QNetworkReply;

namespace qib2 {

struct ShareSenderOptions {
  std::chrono::milliseconds first_wait{std::chrono::seconds(5)};
  std::chrono::milliseconds longest_wait{std::chrono::minutes(30)};
  // The longest a request lasts, its answer's body included.
  std::chrono::milliseconds transfer_timeout{std::chrono::seconds(30)};
  int max_in_flight = 6;  // requests at once per server
  // A Retry-After longer than this is taken as this: a server cannot stop sharing for good.
  std::chrono::milliseconds longest_retry_after{std::chrono::hours(24)};
  RequestBudgetLimits budget{};
};

// The wait after `failures` failed attempts in a row (from 1): the first wait, doubling up to the
// longest.
std::chrono::milliseconds RetryWait(int failures, const ShareSenderOptions& options);

// A server's last answer, for people to read.
struct ServerAnswer {
  int http_status = 0;  // 0: no HTTP answer (network error, timeout)
  QString text;         // "201 Created", "400: frame is not hex", "Connection refused", ...
  bool ok = false;
};

struct ShareStatus {
  std::int64_t sent = 0;  // since this sender started
  std::int64_t waiting = 0;
  std::int64_t failed = 0;                       // the set-aside rows included
  std::map<QString, ServerAnswer> last_answers;  // by ServerDisplayName
  std::int64_t set_aside = 0;                    // rows found damaged since this sender started
  // Why the queue cannot take the answers held in memory, while it cannot; empty otherwise.
  QString queue_error;
  std::int64_t held = 0;  // answers held for the queue
};

class ShareSender {
 public:
  ShareSender(ShareQueue& queue, ShareSettings settings, ShareSenderOptions options = {});
  ~ShareSender();
  ShareSender(const ShareSender&) = delete;
  ShareSender& operator=(const ShareSender&) = delete;

  // Trusted besides the system's roots: for servers with a certificate of their own authority.
  void AddCaCertificates(const QList<QSslCertificate>& certificates);
  // Called after every settled attempt. Counting the queue for the status reads all of it: a
  // program that only wants to know about refusals and failures takes OnAttempt.
  void OnChange(std::function<void(const ShareStatus&)> on_change) { on_change_ = std::move(on_change); }
  // Called after every settled attempt with the server's display name and its answer.
  void OnAttempt(std::function<void(const QString&, const ServerAnswer&)> on_attempt) { on_attempt_ = std::move(on_attempt); }
  // Called when a row is found damaged and set aside, with the reason.
  void OnSetAside(std::function<void(const QueuedBeacon&, const QString&)> on_set_aside) {
    on_set_aside_ = std::move(on_set_aside);
  }
  // Called when the queue cannot take an answer, with why and how long the sender waits.
  void OnQueueFault(std::function<void(const QString&, std::chrono::milliseconds)> on_queue_fault) {
    on_queue_fault_ = std::move(on_queue_fault);
  }

  // Looks for due rows of every server now: after an enqueue, and once to start. Does nothing
  // while sharing is off or a setting is missing.
  void Kick();
  // Starts no request from now on; those in flight still settle. For a program about to end that
  // lets its last answers come in.
  void StopStarting() { stopping_ = true; }
  // No request in flight.
  bool Idle() const;
  // Idle, and every server either has nothing due or waits after a failure (its own, the queue's
  // or the budget's): a run that makes one pass over the queue may end here, leaving the rest
  // for the next run.
  bool NothingDueNow();
  ShareStatus Status();

 private:
  struct InFlight {
    std::int64_t row_id = 0;
    // The server's failure count when the request started: of several requests that fail together
    // only the first counts, so a server down for one wait does not wait as if down for six.
    int failures_at_start = 0;
    std::shared_ptr<const BoundedBody> body;
  };
  // An answer the queue could not record yet.
  struct HeldWrite {
    enum class Kind : std::uint8_t { kRemove, kRetry, kFail } kind = Kind::kRemove;
    std::int64_t row_id = 0;
    ReceptionTime next_attempt{};
    QString text;
  };
  struct ServerState {
    int failures = 0;  // in a row
    int taken_in_a_row = 0;
    int settling = 0;  // rows the server took, not yet taken out of the queue
    ReceptionTime resume_at{};
    std::map<QNetworkReply*, InFlight> in_flight;
    // The next due rows, oldest first, read from the queue a page at a time: one query per page
    // instead of one per request, and no more of a long queue in memory than a page.
    std::deque<QueuedBeacon> page;
    std::unique_ptr<QTimer> timer;
  };

  void Pump(const ShareServer& server);
  // Whether `row` may be sent now; when the budget holds it back, `budget_until` is set.
  bool MaySend(const ServerState& state, const QueuedBeacon& row, std::optional<ReceptionTime>& budget_until);
  void SetAside(const QueuedBeacon& row, const QString& reason);
  // The queue did not take `write`: it is held, and the sender waits for the queue.
  void Hold(HeldWrite write);
  void WriteHeld();
  bool Held(std::int64_t row_id) const;
  void Later(ServerState& state, const InFlight& request, std::optional<std::chrono::seconds> retry_after, const QString& text);
  struct Taken {
    QString url;
    std::int64_t row_id = 0;
    ServerAnswer answer;
  };
  void Post(const ShareServer& server, ServerState& state, const QueuedBeacon& row);
  void SettleTaken();
  void Settle(const QString& url, QNetworkReply& reply);
  int Allowed(const ServerState& state) const;
  // The row's request is in flight, or the server took it and it waits to be taken out.
  bool Sending(const ServerState& state, std::int64_t row_id) const;
  void WakeAt(ServerState& state, const QString& url, ReceptionTime when);
  QString Redacted(QString text) const;

  ShareQueue& queue_;
  ShareSettings settings_;
  ShareSenderOptions options_;
  QNetworkAccessManager network_;
  QList<QSslCertificate> extra_cas_;
  std::map<QString, ServerState> servers_;  // by address
  std::map<QString, ServerAnswer> last_answers_;
  std::int64_t sent_ = 0;
  // The rows servers took since the event loop last came round, taken out together.
  std::vector<Taken> taken_;
  QTimer settle_timer_;
  std::function<void(const ShareStatus&)> on_change_;
  std::function<void(const QString&, const ServerAnswer&)> on_attempt_;
  std::function<void(const QueuedBeacon&, const QString&)> on_set_aside_;
  std::function<void(const QString&, std::chrono::milliseconds)> on_queue_fault_;
  bool stopping_ = false;
  RequestBudget budget_;
  std::set<std::int64_t> set_aside_;  // found damaged: never sent, whether the queue kept that or not
  std::vector<HeldWrite> held_;
  int queue_failures_ = 0;  // in a row
  QString queue_error_;
  QTimer queue_timer_;
};

}  // namespace qib2
