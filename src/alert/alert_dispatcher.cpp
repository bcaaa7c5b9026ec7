/*
 * Delivers limit alerts to webhooks and commands on a thread of its own, so a slow receiver does
 * not hold up the caller of Post. An alert goes from Post to Take, passes the rate limit at once
 * or later through ReleaseHeld, and is queued for every target. Attempt tries the front of a
 * queue, and Settle either arms a retry or removes the alert and starts the next. Queues, timers,
 * requests and processes are used on that thread alone, while the counters are shared with callers
 * under one mutex. Finish waits for idleness up to a limit, then stops everything for good.
 */
#include "alert/alert_dispatcher.h"

#include <QMetaObject>
#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>
#include <cstdio>
#include <deque>
#include <optional>

#include "alert/alert_rate.h"
#include "share/bounded_reply.h"
#include "share/retry_after.h"

namespace qib2 {
namespace {

using Clock = std::chrono::steady_clock;

constexpr qint64 kAnswerBodyLimit = 4096;

void WriteToStderr(const QString& line) {
  std::fprintf(stderr, "qib2-decode: %s\n", line.toLocal8Bit().constData());
  std::fflush(stderr);
}

// Three significant digits: 1500 ms reads "1.5 s" and 30000 ms reads "30 s".
QString Seconds(std::chrono::milliseconds wait) {
  return QString::number(static_cast<double>(wait.count()) / 1000.0, 'g', 3) + QStringLiteral(" s");
}

}  // namespace

// Built on the caller's thread and then run on the dispatcher's. Posted, Idle and Counts are the
// exceptions: callers reach them directly, holding the mutex.
class AlertDispatcher::Worker {
 public:
  // Each target gets either a hook or a command, never both, and Attempt relies on that to choose
  // the way of sending. No target is added later, so references to the elements stay valid.
  Worker(AlertDelivery delivery, LogLine log, std::mutex& mutex, std::condition_variable& idle)
      : delivery_(std::move(delivery)), log_(std::move(log)), rate_(delivery_.per_minute), mutex_(mutex), idle_(idle) {
    if (!log_) log_ = WriteToStderr;
    for (const WebhookTarget& hook : delivery_.webhooks) {
      targets_.emplace_back();
      targets_.back().name = hook.name;
      targets_.back().hook = hook;
    }
    for (const CommandTarget& command : delivery_.commands) {
      targets_.emplace_back();
      targets_.back().name = command.name;
      targets_.back().command = command;
    }
  }

  // On the dispatcher's thread, before the first alert.
  void Start(QObject* context) {
    // The context is the parent of the timers, the network manager and the processes. They must be
    // created on the thread whose event loop serves them, which is why this is not done in the
    // constructor.
    context_ = context;
    network_ = new QNetworkAccessManager(context_);
    rate_timer_ = new QTimer(context_);
    rate_timer_->setSingleShot(true);
    QObject::connect(rate_timer_, &QTimer::timeout, context_, [this] { ReleaseHeld(); });
    for (Target& target : targets_) {
      target.retry = new QTimer(context_);
      target.retry->setSingleShot(true);
      QObject::connect(target.retry, &QTimer::timeout, context_, [this, &target] { Attempt(target); });
    }
  }

  // Moves one alert from the count of untaken ones to the queues or to the rate limiter. An alert
  // held back there is sent later by the rate timer.
  void Take(const LimitAlert& alert) {
    {
      const std::lock_guard lock(mutex_);
      --untaken_;
    }
    if (const std::optional<LimitAlert> now = rate_.Offer(alert, Clock::now())) {
      Enqueue(*now);
    } else {
      ScheduleHeld();
    }
    NotifyWhenIdle();
  }

  // On the dispatcher's thread: nothing more goes out.
  void Stop() {
    // Set before anything is killed or aborted, because that can deliver finished signals right
    // here. Settle then returns early instead of arming a retry or starting the next alert.
    stopped_ = true;
    for (Target& target : targets_) {
      if (!target.process) continue;
      // Killed and reaped here, so that deleting it later neither waits nor warns.
      target.process->kill();
      target.process->waitForFinished(1000);
    }
    delete network_;  // aborts the requests in flight
    network_ = nullptr;
  }

  void Posted() { ++untaken_; }                                // under the mutex
  // Alerts held by the rate limiter are in neither count, so Finish does not wait for them.
  bool Idle() const { return untaken_ == 0 && queued_ == 0; }  // under the mutex

  AlertCounts Counts() const {  // under the mutex
    AlertCounts counts = counts_;
    counts.rate_dropped = rate_dropped_;
    return counts;
  }

 private:
  // The time of the first attempt stays empty until the alert is tried, so waiting in the queue
  // does not use up its retry time.
  struct Pending {
    LimitAlert alert;
    std::optional<Clock::time_point> first_attempt;
    int failures = 0;
  };
  struct Target {
    QString name;
    std::optional<WebhookTarget> hook;
    std::optional<CommandTarget> command;
    std::deque<Pending> queue;  // the front is the one being tried
    bool busy = false;          // an attempt of the front is under way
    QTimer* retry = nullptr;
    // Set only while a command is under way, and owned by the context. The settle function
    // compares against it to recognise its own attempt.
    QProcess* process = nullptr;
    std::int64_t dropped_unsaid = 0;  // dropped since the queue was last empty, not yet told
  };

  // Puts the alert in every target's queue before starting any attempt. The first drop since a
  // queue was last empty is logged at once; Settle reports the total when the queue has emptied.
  void Enqueue(const LimitAlert& alert) {
    for (Target& target : targets_) {
      std::int64_t dropped = 0;
      if (target.queue.size() >= delivery_.queue_limit) {
        // The oldest waiting one, never the one under way: its answer may be coming.
        const bool front_started = target.busy || target.queue.front().first_attempt;
        target.queue.erase(target.queue.begin() + (front_started && target.queue.size() > 1 ? 1 : 0));
        if (target.dropped_unsaid++ == 0) {
          log_(QStringLiteral("%1: %2 alerts waiting, dropping the oldest waiting ones")
                   .arg(target.name)
                   .arg(delivery_.queue_limit));
        }
        dropped = 1;
      }
      target.queue.push_back(Pending{alert, std::nullopt, 0});
      const std::lock_guard lock(mutex_);
      counts_.dropped += dropped;
      // Counted per target: with three targets and room in each, one alert adds 3. In a full queue
      // the new alert replaces a dropped one, so the sum stays the same.
      queued_ += 1 - dropped;
    }
    {
      const std::lock_guard lock(mutex_);
      ++counts_.posted;
    }
    for (Target& target : targets_) {
      // A target waiting for its retry is left alone. A new alert must neither cut the wait short
      // nor overtake the front.
      if (!target.busy && !target.retry->isActive()) Attempt(target);
    }
  }

  void ScheduleHeld() {
    const std::optional<Clock::time_point> next = rate_.NextDue();
    {
      const std::lock_guard lock(mutex_);
      // The limiter is used on this thread without a lock, so its drop count is copied for Counts
      // to read from other threads.
      rate_dropped_ = rate_.Dropped();
    }
    if (!next) return;
    // Rounded up so that the timer is not set for a moment before the alert is due: 1.4 ms becomes
    // 2 ms. An overdue time gives 0 and fires on the next pass of the event loop.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now());
    rate_timer_->start(std::max<std::chrono::milliseconds>(wait, std::chrono::milliseconds(0)));
  }

  void ReleaseHeld() {
    for (const LimitAlert& alert : rate_.Due(Clock::now())) Enqueue(alert);
    ScheduleHeld();
    NotifyWhenIdle();
  }

  // Starts the front alert unless one is under way, so a target handles one alert at a time and in
  // order. Calling it with nothing to do is harmless. Each attempt must end in Settle, which
  // clears the busy flag; otherwise the target would stay stuck.
  void Attempt(Target& target) {
    if (stopped_ || target.queue.empty() || target.busy) return;
    Pending& pending = target.queue.front();
    if (!pending.first_attempt) pending.first_attempt = Clock::now();
    target.busy = true;
    if (target.hook) {
      PostHook(target, pending.alert);
    } else {
      RunCommand(target, pending.alert);
    }
  }

  void PostHook(Target& target, const LimitAlert& alert) {
    QNetworkRequest request(target.hook->url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!target.hook->authorization.isEmpty()) request.setRawHeader("Authorization", target.hook->authorization);
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
    request.setTransferTimeout(delivery_.transfer_timeout);
#else
    request.setTransferTimeout(static_cast<int>(delivery_.transfer_timeout.count()));
#endif
    QNetworkReply* reply = network_->post(request, AlertJson(alert));
    // Nothing of the body matters: a little is kept, and the whole answer has its deadline.
    const std::shared_ptr<const BoundedBody> body = BoundReply(*reply, {kAnswerBodyLimit, delivery_.transfer_timeout});
    QObject::connect(reply, &QNetworkReply::finished, context_, [this, &target, reply, body] {
      reply->deleteLater();
      const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      // A 2xx status says the hook has the alert, whatever became of the body after it.
      if (status >= 200 && status < 300) {
        Settle(target, true, {});
        return;
      }
      // A rate-limited or busy hook (Slack answers 429) says when to come back.
      std::optional<std::chrono::milliseconds> asked;
      // Only these two answers have their Retry-After header read; after any other failure the
      // wait follows the doubling schedule alone.
      if (status == 429 || status == 503) {
        if (const auto wait = ParseRetryAfter(reply->rawHeader("Retry-After"), QDateTime::currentDateTimeUtc())) {
          asked = *wait;
        }
      }
      QString why;
      if (status != 0) {
        why = QStringLiteral("HTTP %1 %2")
                  .arg(status)
                  .arg(QString::fromUtf8(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray()).trimmed());
      } else if (body->timed_out || reply->error() == QNetworkReply::OperationCanceledError) {
        why = QStringLiteral("no answer within %1").arg(Seconds(delivery_.transfer_timeout));
      } else {
        // Qt's texts for some errors quote the URL: every form of it is cut to what may be shown.
        why = reply->errorString();
        const QUrl& url = target.hook->url;
        for (const QString& form : {url.toString(), url.toString(QUrl::FullyEncoded), url.toDisplayString()}) {
          why.replace(form, ShownUrl(url));
        }
      }
      Settle(target, false, why.trimmed(), asked);
    });
  }

  void RunCommand(Target& target, const LimitAlert& alert) {
    auto* process = new QProcess(context_);
    target.process = process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : AlertEnvironment(alert)) environment.insert(name, value);
    process->setProcessEnvironment(environment);
    process->setProgram(target.command->program);
    process->setArguments(target.command->arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    auto* deadline = new QTimer(process);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, process, &QProcess::kill);
    // Both signal handlers end here, and the first one to arrive settles the attempt. Clearing the
    // pointer before Settle matters, since Settle may start the next command and store its process
    // there.
    auto settle = [this, &target, process](bool ok, const QString& why) {
      if (target.process != process) return;
      target.process = nullptr;
      process->deleteLater();
      Settle(target, ok, why);
    };
    QObject::connect(process, &QProcess::finished, context_, [this, settle, deadline](int code, QProcess::ExitStatus status) {
      if (status == QProcess::CrashExit) {
        // The deadline is a single-shot timer, so once it has fired it is no longer active. That
        // tells a process killed for running too long from one that crashed by itself.
        settle(false, deadline->isActive() ? QStringLiteral("ended by a signal")
                                           : QStringLiteral("did not end within %1").arg(Seconds(delivery_.command_timeout)));
      } else {
        settle(code == 0, QStringLiteral("exit status %1").arg(code));
      }
    });
    // A program that cannot start never emits finished, so this is the only report of it. Other
    // errors are left to the finished handler.
    QObject::connect(process, &QProcess::errorOccurred, context_, [settle, process](QProcess::ProcessError error) {
      if (error == QProcess::FailedToStart) settle(false, QStringLiteral("cannot start: ") + process->errorString());
    });
    // The handlers are connected and the deadline is running before the start, because a failed
    // start can be reported from within start() itself.
    deadline->start(delivery_.command_timeout);
    process->start();
  }

  // Doubles the wait with each failure up to the longest one. With a first wait of 2 s and a
  // longest of 10 s, failures 1 to 4 give 2, 4, 8 and 10 s.
  std::chrono::milliseconds Wait(int failures) const {
    std::chrono::milliseconds wait = delivery_.first_wait;
    for (int i = 1; i < failures && wait < delivery_.longest_wait; ++i) wait *= 2;
    return std::min(wait, delivery_.longest_wait);
  }

  void Settle(Target& target, bool ok, const QString& why, std::optional<std::chrono::milliseconds> asked = {}) {
    target.busy = false;
    if (stopped_) return;
    Pending& pending = target.queue.front();
    if (!ok) {
      ++pending.failures;
      // The hook's own request can lengthen the wait but not shorten it.
      const std::chrono::milliseconds wait = std::max(Wait(pending.failures), asked.value_or(std::chrono::milliseconds(0)));
      // The coming wait counts against the retry time. With 10 minutes allowed, 9.5 already gone
      // and a wait of 45 s, the alert is given up now rather than tried too late.
      if (Clock::now() + wait - *pending.first_attempt <= delivery_.retry_for) {
        log_(QStringLiteral("%1: %2; trying again in %3").arg(target.name, why, Seconds(wait)));
        target.retry->start(wait);
        return;
      }
      log_(QStringLiteral("%1: %2; given up after %3 attempts: %4")
               .arg(target.name, why)
               .arg(pending.failures)
               .arg(AlertText(pending.alert)));
    }
    // Reached after a delivery and after giving up alike. The pending reference points into the
    // queue and is dead from here on.
    target.queue.pop_front();
    {
      const std::lock_guard lock(mutex_);
      --queued_;
      (ok ? counts_.delivered : counts_.given_up) += 1;
    }
    if (target.queue.empty() && target.dropped_unsaid > 0) {
      log_(QStringLiteral("%1: %2 alerts dropped while the queue was full").arg(target.name).arg(target.dropped_unsaid));
      target.dropped_unsaid = 0;
    }
    Attempt(target);
    NotifyWhenIdle();
  }

  void NotifyWhenIdle() {
    const std::lock_guard lock(mutex_);
    if (Idle()) idle_.notify_all();
  }

  AlertDelivery delivery_;
  LogLine log_;
  AlertRate rate_;
  std::mutex& mutex_;
  std::condition_variable& idle_;
  std::deque<Target> targets_;  // a deque: timers and replies hold references to its elements
  QObject* context_ = nullptr;
  QNetworkAccessManager* network_ = nullptr;
  QTimer* rate_timer_ = nullptr;
  bool stopped_ = false;
  // Under the mutex:
  std::int64_t untaken_ = 0;
  std::int64_t queued_ = 0;
  std::int64_t rate_dropped_ = 0;
  AlertCounts counts_;
};

AlertDispatcher::AlertDispatcher(AlertDelivery delivery, LogLine log)
    : worker_(std::make_unique<Worker>(std::move(delivery), std::move(log), mutex_, idle_)) {
  thread_.setObjectName(QStringLiteral("alerts"));
  thread_.start();
  // Created without a parent, since Qt does not move an object that has one to another thread. The
  // blocking call makes sure Start has run before the constructor returns and the first Post can
  // come.
  auto* context = new QObject;
  context->moveToThread(&thread_);
  const auto start = [this, context] { worker_->Start(context); };
  QMetaObject::invokeMethod(context, start, Qt::BlockingQueuedConnection);
  context_ = context;
}

AlertDispatcher::~AlertDispatcher() { Finish(std::chrono::milliseconds(0)); }

// Returns without waiting for delivery. The alert is counted before it is handed over, so Finish
// sees it as open work while it is still in the event queue; after Finish, alerts are ignored.
void AlertDispatcher::Post(const LimitAlert& alert) {
  {
    const std::lock_guard lock(mutex_);
    if (finished_) return;
    worker_->Posted();
  }
  const auto take = [this, alert] { worker_->Take(alert); };
  QMetaObject::invokeMethod(context_, take, Qt::QueuedConnection);
}

// Returns true if the work ran out within the limit. A later call, such as the destructor's, stops
// nothing again and only reports whether work was left. It must not run on the dispatcher's own
// thread, where the blocking call would wait for itself.
bool AlertDispatcher::Finish(std::chrono::milliseconds limit) {
  bool idle = false;
  {
    std::unique_lock lock(mutex_);
    if (finished_) return worker_->Idle();
    idle = idle_.wait_for(lock, limit, [this] { return worker_->Idle(); });
    finished_ = true;
  }
  // The mutex is released by now, and has to be: calls to Take queued earlier run before this one
  // and need it. Deleting the context takes the timers and remaining processes with it, on the
  // thread they belong to.
  QMetaObject::invokeMethod(
      context_,
      [this] {
        worker_->Stop();
        delete context_;
      },
      Qt::BlockingQueuedConnection);
  thread_.quit();
  thread_.wait();
  return idle;
}

AlertCounts AlertDispatcher::Counts() const {
  const std::lock_guard lock(mutex_);
  return worker_->Counts();
}

}  // namespace qib2
