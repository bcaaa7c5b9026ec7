#pragma once
// Sends the queue's beacons to their servers over HTTP or HTTPS on kept-alive connections, and
// settles each by the answer: any 2xx means the server has it
// (the row goes); a 4xx means it never will (the row stays, failed, with the server's words); a
// 5xx, a network error or no answer within the transfer timeout means later: that server waits,
// longer after each failure in a row, before its next attempt. Certificates are verified as Qt
// does by default; a certificate error is never ignored.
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
#include <vector>

#include "share/share_queue.h"
#include "share/share_settings.h"

class QNetworkReply;

namespace qib2 {

struct ShareSenderOptions {
  std::chrono::milliseconds first_wait{std::chrono::seconds(5)};
  std::chrono::milliseconds longest_wait{std::chrono::minutes(30)};
  std::chrono::milliseconds transfer_timeout{std::chrono::seconds(30)};
  int max_in_flight = 6;  // requests at once per server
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
  std::int64_t failed = 0;
  std::map<QString, ServerAnswer> last_answers;  // by ServerDisplayName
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
  void OnAttempt(std::function<void(const QString&, const ServerAnswer&)> on_attempt) {
    on_attempt_ = std::move(on_attempt);
  }

  // Looks for due rows of every server now: after an enqueue, and once to start. Does nothing
  // while sharing is off or a setting is missing.
  void Kick();
  // Starts no request from now on; those in flight still settle. For a program about to end that
  // lets its last answers come in.
  void StopStarting() { stopping_ = true; }
  // No request in flight.
  bool Idle() const;
  // Idle, and every server either has nothing due or waits after a failure: a run that makes one
  // pass over the queue may end here, leaving the rest for the next run.
  bool NothingDueNow();
  ShareStatus Status();

 private:
  struct InFlight {
    std::int64_t row_id = 0;
    // The server's failure count when the request started: of several requests that fail together
    // only the first counts, so a server down for one wait does not wait as if down for six.
    int failures_at_start = 0;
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
  bool stopping_ = false;
};

}  // namespace qib2
