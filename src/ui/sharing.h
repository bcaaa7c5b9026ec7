#pragma once
// The window's sharing with telemetry servers: the saved settings, the queue and the sender that
// empties it, owned by the Session. A load's or an archive's beacons are queued on request, a
// live reception's as they arrive (LiveSink); whatever is queued goes out at once while sharing
// is on and complete. The queue's file is opened only once something is to be queued or sent, so
// a window that never shares leaves the user's data folder alone.

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "archive/archive.h"
#include "beacon/beacon_sink.h"
#include "share/share_queue.h"
#include "share/share_sender.h"
#include "share/share_settings.h"
#include "share/share_sink.h"
#include "store/beacon_store.h"

namespace qib2::ui {

// What sharing a loaded capture's or archive's beacons came to.
struct ShareOutcome {
  std::int64_t queued = 0;              // rows added, one per beacon and server
  std::int64_t already_queued = 0;      // beacons every server had queued before
  std::int64_t undated = 0;             // beacons without a reception time, left out
  QList<std::int64_t> undated_numbers;  // the first of them
  QString error;                        // the queue could not take them; nothing was queued
};

// One server's part of the queue, for the Sharing dialog.
struct ServerResults {
  QString name;  // ServerDisplayName
  std::int64_t waiting = 0;
  std::int64_t failed = 0;
  std::optional<ServerAnswer> last_answer;  // since the window started
};

// Sharing at a glance, for the status strip.
struct SharingGlance {
  bool shown = false;    // sharing was ever set up, or beacons wait in the queue
  bool sending = false;  // on and complete
  QString text;
  QString tip;
};

class Sharing : public QObject {
  Q_OBJECT

 public:
  explicit Sharing(QObject* parent = nullptr);
  ~Sharing() override;

  // Where the settings and the queue are kept; empty ones are the user's (DefaultShareSettingsPath,
  // ShareQueue::DefaultPath). Takes effect at the next Load.
  void SetPaths(QString settings_path, QString queue_path);

  // Reads the settings file again and starts sending what waits, when sharing is on. A file that
  // cannot be read leaves sharing off, with the reason in LoadError.
  void Load();
  const QString& LoadError() const { return load_error_; }
  const ShareSettings& Settings() const { return settings_; }
  // Writes `settings` to the file and uses them from now on; false, with nothing changed, when
  // the file could not be written.
  bool Save(const ShareSettings& settings, QString& error);

  // Queues every beacon of `store` that has a reception time, in one commit, and sends them.
  // Only while Settings().CanSend().
  ShareOutcome ShareStore(const BeaconStore& store);
  // The same for every beacon of `archive`, each with the time this station (the settings'
  // callsign) first received it: another station's receptions are never shared as this one's.
  ShareOutcome ShareArchive(Archive& archive);
  // The sink a live reception hands its beacons to: queued and sent while sharing can send,
  // passed over otherwise.
  BeaconSink& LiveSink() { return live_sink_; }

  std::int64_t Sent() const { return sent_; }
  std::vector<ServerResults> Results();
  SharingGlance Glance();
  // The last failure to open or write the queue; empty when there is none.
  const QString& QueueError() const { return queue_error_; }

 signals:
  // Settings, queue or sender changed: what shows them reads them again.
  void Changed();

 private:
  class LiveSinkForward final : public BeaconSink {
   public:
    explicit LiveSinkForward(Sharing& owner) : owner_(owner) {}
    void Add(std::int64_t number, const BeaconFrame& frame) override { AddReceived(number, frame, std::nullopt); }
    void AddReceived(std::int64_t number, const BeaconFrame& frame, std::optional<ReceptionTime> received) override;

   private:
    Sharing& owner_;
  };

  // The sender and the live sink follow the settings: both exist only while sharing can send.
  void Apply();
  // Queues what `feed` hands the sink in one commit, or nothing when it fails (its error).
  ShareOutcome ShareBeacons(const std::function<QString(ShareSink&)>& feed);
  bool OpenQueue();
  QString QueuePath(QString& error) const;
  void SenderChanged(const ShareStatus& status);

  QString settings_path_;
  QString queue_path_;
  ShareSettings settings_;
  QString load_error_;
  QString queue_error_;
  std::unique_ptr<ShareQueue> queue_;
  std::unique_ptr<ShareSender> sender_;
  std::unique_ptr<ShareSink> live_share_;
  LiveSinkForward live_sink_{*this};
  // Sent by every sender since the window started; the sender in use counts from its start.
  std::int64_t sent_before_ = 0;
  std::int64_t sent_ = 0;
  std::map<QString, ServerAnswer> last_answers_;
  QString last_answer_;  // "<server>: <answer>" of the attempt settled last
};

// "2013-03-10 14:22:06.123": UTC, to the millisecond.
QString ReceptionTimeText(ReceptionTime time);

}  // namespace qib2::ui
