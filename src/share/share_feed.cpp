#include "share/share_feed.h"

#include <QMetaObject>
#include <QTimer>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace qib2 {
namespace {

[[maybe_unused]] constexpr int kFeedNice = 10;
// Beacons in one staged range, unless one read brought more: a sender queues a range at once.
constexpr std::int64_t kRangeBeacons = 512;

}  // namespace

ShareFeed::Opened ShareFeed::Open(const QString& queue_path, const ShareSettings& settings, ShareFeedOptions options) {
  std::unique_ptr<ShareFeed> feed(new ShareFeed(options));
  feed->queue_path_ = queue_path;
  QString error;
  feed->OnFeedThread([&] {
    feed->queue_ = ShareQueue::Open(queue_path, error);
    if (!feed->queue_) return;
    feed->sink_ = std::make_unique<ShareSink>(*feed->queue_, settings);
    feed->sink_->StageFromNow();
    feed->sender_ = std::make_unique<ShareSender>(*feed->queue_, settings, feed->options_.sender);
    feed->sender_->OnAttempt(
        [raw = feed.get()](const QString& server, const ServerAnswer& answer) { raw->Attempted(server, answer); });
    feed->sender_->OnSetAside([raw = feed.get()](const QueuedBeacon& row, const QString& reason) {
      raw->Trouble(
          QStringLiteral("the beacon received at %1 is set aside, not sent: %2").arg(SidsTimestamp(row.received), reason));
    });
    feed->sender_->OnQueueFault([raw = feed.get()](const QString& why, std::chrono::milliseconds wait) {
      raw->Trouble(QStringLiteral("the queue cannot be written (%1): nothing is sent until it can, tried again in %2 s")
                       .arg(why, QString::number(static_cast<double>(wait.count()) / 1000.0)));
    });
    feed->commit_timer_ = std::make_unique<QTimer>();
    feed->commit_timer_->setSingleShot(true);
    feed->commit_timer_->setInterval(feed->options_.commit_every);
    QObject::connect(feed->commit_timer_.get(), &QTimer::timeout, [raw = feed.get()] { raw->Commit(); });
  });
  if (!feed->queue_) return {nullptr, error};
  return {std::move(feed), {}};
}

ShareFeed::ShareFeed(ShareFeedOptions options) : options_(options), feed_(std::make_unique<QObject>()) {
  thread_.setObjectName(QStringLiteral("share feed"));
  feed_->moveToThread(&thread_);
  thread_.start();
#ifdef Q_OS_LINUX
  // Sharing gives way to the reception when both want the processor (and so does the network
  // thread it starts, which inherits this), yet is never starved by a busy machine, as a thread
  // of idle priority would be next to a software modem. Only a preference: a failure is no matter.
  OnFeedThread([] { ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kFeedNice); });
#endif
}

ShareFeed::~ShareFeed() {
  // What lives on the feed's thread goes there; its timers cannot be stopped from here.
  OnFeedThread([this] {
    commit_timer_.reset();
    sender_.reset();
    sink_.reset();
    if (kept_) {
      const QString name = kept_->Name();
      kept_.reset();
      if (queue_) queue_->ForgetRecording(name);
    }
    queue_.reset();
  });
  thread_.quit();
  thread_.wait();
}

void ShareFeed::OnFeedThread(const std::function<void()>& work) {
  QMetaObject::invokeMethod(feed_.get(), work, Qt::BlockingQueuedConnection);
}

void ShareFeed::KeepRecording(const QString& recording) {
  OnFeedThread([&] {
    QString error;
    std::unique_ptr<KeptRecording> kept = KeptRecording::Keep(ShareQueue::RecordingsFolder(queue_path_), recording, error);
    if (!kept) return;  // copies, then
    const std::lock_guard lock(held_mutex_);
    if (any_beacon_) {
      queue_->ForgetRecording(kept->Name());
      return;
    }
    by_range_ = true;
    kept_name_ = kept->Name();
    kept_ = std::move(kept);
  });
}

void ShareFeed::AddReceived(std::int64_t number, const BeaconFrame& frame, std::optional<ReceptionTime> received) {
  std::unique_lock lock(held_mutex_);
  any_beacon_ = true;
  if (by_range_ && received) {
    ++range_beacons_;  // staged with the next point
    return;
  }
  // A queue that falls behind holds up the reception instead of filling the memory.
  held_taken_.wait(lock, [this] { return held_.size() < options_.most_held; });
  held_.push_back({number, frame, received});
  AskCommit(lock, held_.size() >= options_.most_held);
}

void ShareFeed::Reached(const LoadPoint& point) {
  std::unique_lock lock(held_mutex_);
  if (range_beacons_ == 0) {
    range_start_ = point;
    return;
  }
  if (!ranges_.empty() && ranges_.back().beacons + range_beacons_ <= kRangeBeacons) {
    ranges_.back().end = point.offset;
    ranges_.back().beacons += range_beacons_;
  } else {
    ranges_.push_back({.recording = kept_name_, .start = range_start_, .end = point.offset, .beacons = range_beacons_});
  }
  range_start_ = point;
  range_beacons_ = 0;
  AskCommit(lock, false);
}

void ShareFeed::AskCommit(std::unique_lock<std::mutex>& lock, bool now) {
  if (commit_asked_ && !(now && !commit_now_asked_)) return;
  commit_asked_ = true;
  commit_now_asked_ = commit_now_asked_ || now;
  lock.unlock();
  CommitSoon(now);
}

void ShareFeed::CommitSoon(bool now) {
  QMetaObject::invokeMethod(
      feed_.get(),
      [this, now] {
        if (now) {
          Commit();
        } else if (!commit_timer_->isActive()) {
          commit_timer_->start();
        }
      },
      Qt::QueuedConnection);
}

void ShareFeed::Start() {
  done_ = false;
  OnFeedThread([this] {
    Commit();
    sender_->Kick();
  });
}

void ShareFeed::Finish() {
  OnFeedThread([this] {
    Commit();
    finishing_ = true;
    done_ = sender_->NothingDueNow();
  });
}

QString ShareFeed::Error() {
  QString error;
  OnFeedThread([&] { error = sink_->Error(); });
  return error;
}

ShareStatus ShareFeed::Status() {
  ShareStatus status;
  OnFeedThread([&] { status = sender_->Status(); });
  return status;
}

void ShareFeed::Commit() {
  commit_timer_->stop();
  {
    // The two lists trade places, each keeping its memory: a fast reception refills the one the
    // last commit emptied instead of growing a new one every time.
    const std::lock_guard lock(held_mutex_);
    taken_.swap(held_);
    ranges_taken_.swap(ranges_);
    commit_asked_ = false;
    commit_now_asked_ = false;
  }
  held_taken_.notify_all();
  if (taken_.empty() && ranges_taken_.empty()) return;
  // One transaction for all held: a failed one leaves the sink's error, and the beacons are in
  // the recording.
  if (queue_->BeginBatch()) {
    for (const Held& beacon : taken_) sink_->AddReceived(beacon.number, beacon.frame, beacon.received);
    sink_->Flush();
    for (const StagedRange& range : ranges_taken_) sink_->StageRange(range);
    if (!queue_->CommitBatch()) sink_->Fail(queue_->LastError());
  } else {
    sink_->Fail(queue_->LastError());
  }
  taken_.clear();
  ranges_taken_.clear();
  // Only committed rows are ever due: the sender looks for them now.
  sender_->Kick();
}

void ShareFeed::Trouble(const QString& text) {
  QMetaObject::invokeMethod(
      &owner_,
      [this, text] {
        if (events_.trouble) events_.trouble(text);
      },
      Qt::QueuedConnection);
}

void ShareFeed::Attempted(const QString& server, const ServerAnswer& answer) {
  // Finishing, the feed goes on sending until nothing waits that a server would take now.
  const bool done = finishing_ && !done_ && sender_->NothingDueNow();
  if (done) done_ = true;
  // Most answers are a success nobody waits for: only what the owner acts on crosses threads.
  if (answer.ok && !done) return;
  QMetaObject::invokeMethod(
      &owner_,
      [this, server, answer, done] {
        if (!answer.ok && events_.failed) events_.failed(server, answer);
        if (done && events_.done) events_.done();
      },
      Qt::QueuedConnection);
}

}  // namespace qib2
