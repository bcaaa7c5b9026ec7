/*
 * Formats reception times and carries beacons into the queue and on to the servers. Load and a
 * successful Save end in Apply, which drops the sender and the live sink and builds them anew over
 * the one queue. Beacons enter that queue one at a time through the live sink, or in one commit
 * through ShareBeacons, and the sender is then kicked. Its news comes back through SenderChanged,
 * which keeps the count and the answers that Glance shows. SetPaths drops the queue as well, so a
 * Load or Save must follow before anything is sent.
 */
#include "ui/sharing.h"

#include <QFileInfo>
#include <chrono>
#include <utility>

#include "archive/station_times.h"
#include "share/share_settings_file.h"

namespace qib2::ui {

QString ReceptionTimeText(ReceptionTime time) {
  using namespace std::chrono;
  // Rounding down, not toward zero, keeps the time of day positive before 1970: one millisecond
  // before the epoch gives 1969-12-31 and 23:59:59.999.
  const sys_days day = floor<days>(time);
  const year_month_day date(day);
  const hh_mm_ss clock(time - day);
  return QStringLiteral("%1-%2-%3 %4:%5:%6.%7")
      .arg(static_cast<int>(date.year()), 4, 10, QLatin1Char('0'))
      .arg(static_cast<unsigned>(date.month()), 2, 10, QLatin1Char('0'))
      .arg(static_cast<unsigned>(date.day()), 2, 10, QLatin1Char('0'))
      .arg(clock.hours().count(), 2, 10, QLatin1Char('0'))
      .arg(clock.minutes().count(), 2, 10, QLatin1Char('0'))
      .arg(static_cast<qint64>(clock.seconds().count()), 2, 10, QLatin1Char('0'))
      .arg(static_cast<qint64>(clock.subseconds().count()), 3, 10, QLatin1Char('0'));
}

void Sharing::LiveSinkForward::AddReceived(std::int64_t number, const BeaconFrame& frame, std::optional<ReceptionTime> received) {
  if (!owner_.live_share_ || !owner_.sender_) return;
  // The count before and after tells whether this beacon added a row; one that added none neither
  // kicks the sender nor makes the window refresh.
  const std::int64_t before = owner_.live_share_->Queued();
  owner_.live_share_->AddReceived(number, frame, received);
  // Only the first error is kept, so a queue that goes on failing signals once and not again for
  // each beacon received.
  if (!owner_.live_share_->Error().isEmpty() && owner_.queue_error_.isEmpty()) {
    owner_.queue_error_ = owner_.live_share_->Error();
    emit owner_.Changed();
  }
  if (owner_.live_share_->Queued() != before) {
    owner_.sender_->Kick();
    emit owner_.Changed();
  }
}

Sharing::Sharing(QObject* parent) : QObject(parent) {}

Sharing::~Sharing() {
  // The sender and the sink hold the queue: they go first.
  live_share_.reset();
  // SenderChanged writes last_answers_ and last_answer_, which are declared after the sender and
  // would be destroyed before it; ending the sender here means they outlive it.
  sender_.reset();
}

void Sharing::SetPaths(QString settings_path, QString queue_path) {
  live_share_.reset();
  if (sender_) sent_before_ = sent_;
  sender_.reset();
  // Goes after the sink and the sender, which refer to it. With no queue held, the next OpenQueue
  // opens the file at the new path.
  queue_.reset();
  queue_error_.clear();
  // Other files, other counts.
  sent_before_ = 0;
  sent_ = 0;
  last_answers_.clear();
  last_answer_.clear();
  settings_path_ = std::move(settings_path);
  queue_path_ = std::move(queue_path);
}

void Sharing::Load() {
  load_error_.clear();
  QString error;
  const QString path = settings_path_.isEmpty() ? DefaultShareSettingsPath(error) : settings_path_;
  // Without even a default path there is nothing to read; the reason takes the same way to
  // LoadError as a failed read.
  Parsed<ShareSettings> read = path.isEmpty() ? Parsed<ShareSettings>{std::nullopt, error} : ReadShareSettings(path);
  // A failed read falls back to default settings, not to those used before, and Apply still runs,
  // so a sender built from the old ones does not go on.
  settings_ = read.value ? std::move(*read.value) : ShareSettings{};
  if (!read.value) load_error_ = read.error;
  Apply();
}

bool Sharing::Save(const ShareSettings& settings, QString& error) {
  const QString path = settings_path_.isEmpty() ? DefaultShareSettingsPath(error) : settings_path_;
  // The file is written first: on failure the settings in use and the running sender are still
  // untouched.
  if (path.isEmpty() || !WriteShareSettings(path, settings, error)) return false;
  settings_ = settings;
  load_error_.clear();
  Apply();
  return true;
}

QString Sharing::QueuePath(QString& error) const { return queue_path_.isEmpty() ? ShareQueue::DefaultPath(error) : queue_path_; }

bool Sharing::OpenQueue() {
  if (queue_) return true;
  QString error;
  const QString path = QueuePath(error);
  // A failed open leaves the queue null, so the next call tries again, and a later success clears
  // the error.
  queue_ = path.isEmpty() ? nullptr : ShareQueue::Open(path, error);
  queue_error_ = queue_ ? QString() : error;
  return queue_ != nullptr;
}

void Sharing::Apply() {
  live_share_.reset();
  // A new sender counts from zero, so the total so far becomes its base: after 5 sent, a new
  // sender reporting 2 makes sent_ 7.
  if (sender_) sent_before_ = sent_;
  sender_.reset();
  // The order of the test matters: the queue's file is not opened for settings that cannot send.
  if (settings_.CanSend() && OpenQueue()) {
    sender_ = std::make_unique<ShareSender>(*queue_, settings_);
    sender_->OnChange([this](const ShareStatus& status) { SenderChanged(status); });
    live_share_ = std::make_unique<ShareSink>(*queue_, settings_);
    // What earlier runs left waiting goes out now.
    sender_->Kick();
  }
  emit Changed();
}

void Sharing::SenderChanged(const ShareStatus& status) {
  sent_ = sent_before_ + status.sent;
  for (const auto& [server, answer] : status.last_answers) {
    const auto known = last_answers_.find(server);
    // An answer that only repeats the server's previous one does not replace the line shown. If
    // several differ in one status, the last one visited stays.
    if (known == last_answers_.end() || known->second.text != answer.text || known->second.ok != answer.ok) {
      last_answer_ = QUrl(server).host() + QStringLiteral(": ") + answer.text;
    }
    last_answers_[server] = answer;
  }
  emit Changed();
}

ShareOutcome Sharing::ShareStore(const BeaconStore& store) {
  return ShareBeacons([&store](ShareSink& sink) {
    // Beacons are numbered from 1. A queue error ends the loop early and stays in the sink; the
    // empty string returned means that reading did not fail.
    for (std::int64_t n = 1; n <= store.BeaconCount() && sink.Error().isEmpty(); ++n) {
      sink.AddReceived(n, *store.Frame(n), store.Received(n));
    }
    return QString();
  });
}

ShareOutcome Sharing::ShareArchive(Archive& archive) {
  return ShareBeacons([this, &archive](ShareSink& sink) { return ReadStationTimes(archive, settings_.callsign, sink); });
}

ShareOutcome Sharing::ShareBeacons(const std::function<QString(ShareSink&)>& feed) {
  ShareOutcome outcome;
  // The settings may be complete while the sender is missing because the queue could not be
  // opened; queue_error_ then gives the reason. A sender exists only over an open queue, so the
  // queue can be used below.
  if (!settings_.CanSend() || !sender_) {
    outcome.error = queue_error_.isEmpty() ? QStringLiteral("sharing is not set up") : queue_error_;
    return outcome;
  }
  ShareSink sink(*queue_, settings_);
  // Nothing is sent before every beacon is queued: one commit for them all.
  const QueuedInOneCommit queued = QueueInOneCommit(*queue_, sink, feed);
  if (!queued.read_error.isEmpty() || !queued.queue_error.isEmpty()) {
    outcome.error = queued.read_error.isEmpty() ? queued.queue_error : queued.read_error;
    return outcome;
  }
  outcome.queued = sink.Queued();
  outcome.already_queued = sink.AlreadyQueued();
  outcome.undated = sink.Undated();
  outcome.undated_numbers = sink.UndatedNumbers();
  sender_->Kick();
  emit Changed();
  return outcome;
}

std::vector<ServerResults> Sharing::Results() {
  std::vector<ServerResults> results;
  std::map<QString, std::size_t> index;
  const auto row_of = [&](const QString& name) -> ServerResults& {
    // The map holds positions, not pointers, because push_back may move the rows; for the same
    // reason a returned reference holds only until the next call. Servers with the same display
    // name share one row.
    const auto [at, added] = index.emplace(name, results.size());
    if (added) results.push_back({name, 0, 0, std::nullopt});
    return results[at->second];
  };
  // Configured servers come first, in the order of the settings and even with nothing queued;
  // servers known only from the queue follow.
  for (const ShareServer& server : settings_.servers) {
    const QString name = ServerDisplayName(server.url);
    row_of(name);
  }
  // A queue left by an earlier run is read too, but never made just to be read.
  QString error;
  if (queue_ || (QFileInfo(QueuePath(error)).isFile() && OpenQueue())) {
    for (const QueuedBeacon& row : queue_->All()) {
      const QString name = ServerDisplayName(QUrl(row.server));
      ServerResults& server = row_of(name);
      ++(row.failed ? server.failed : server.waiting);
    }
  }
  for (const auto& [name, answer] : last_answers_) row_of(name).last_answer = answer;
  return results;
}

SharingGlance Sharing::Glance() {
  SharingGlance glance;
  glance.shown = settings_.enabled || !settings_.servers.empty() || !load_error_.isEmpty() || queue_ != nullptr;
  glance.sending = settings_.CanSend() && sender_ != nullptr;
  // The order decides which reason is shown. An unreadable file also leaves default settings
  // behind, so testing `enabled` first could hide the cause behind a plain "Sharing off".
  if (!load_error_.isEmpty()) {
    glance.text = QStringLiteral("Sharing off: settings unreadable");
    glance.tip = load_error_;
  } else if (!queue_error_.isEmpty()) {
    glance.text = QStringLiteral("Sharing stopped: queue unusable");
    glance.tip = queue_error_;
  } else if (!settings_.enabled) {
    glance.text = QStringLiteral("Sharing off");
  } else if (!settings_.CanSend()) {
    glance.text = QStringLiteral("Sharing incomplete");
    glance.tip = QStringLiteral("Nothing is sent: ") + settings_.Missing().join(QStringLiteral(", "));
  }
  if (!glance.text.isEmpty()) return glance;
  const ShareCounts counts = queue_->Counts();
  // The first number counts since the window started, while the other two come from the queue and
  // include what earlier runs left there.
  glance.text = QStringLiteral("Shared %1, %2 waiting, %3 failed").arg(sent_).arg(counts.waiting).arg(counts.failed);
  if (!last_answer_.isEmpty()) glance.text += QStringLiteral(" | ") + last_answer_;
  QStringList tip;
  for (const auto& [server, answer] : last_answers_) tip << server + QStringLiteral(" last answered: ") + answer.text;
  glance.tip = tip.isEmpty() ? QStringLiteral("No server has answered yet") : tip.join(u'\n');
  return glance;
}

}  // namespace qib2::ui
