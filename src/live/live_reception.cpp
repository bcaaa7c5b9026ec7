#include "live/live_reception.h"

#include <QDateTime>
#include <QFile>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cstring>

namespace qib2 {
namespace {

// One read takes at most this much; a faster stream is taken in several reads of one wakeup.
constexpr qint64 kReadSize = qint64{1} << 20;
constexpr int kLongestWaitS = 30;

}  // namespace

LiveReception::LiveReception(ReceptionOptions options, const TextFormats& formats, std::vector<BeaconSink*> sinks, Events events,
                             OwnLine line)
    : options_(std::move(options)),
      received_at_(std::move(line.received_at)),
      events_(std::move(events)),
      csv_(formats),
      sinks_(std::move(sinks)),
      buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(kReadSize))) {
  sinks_.push_back(&csv_);
  TncLink::Events link_events{.opened = [this] { Opened(); },
                              .readable = [this] { ReadAvailable(); },
                              .closed = [this](const QString& reason) { Closed(reason); }};
  if (line.make) {
    status_.tnc = line.name;
    link_ = line.make(std::move(link_events));
  } else {
    status_.tnc = options_.tnc.Text();
    link_ = MakeTncLink(options_.tnc, std::move(link_events));
  }
  tick_.setInterval(std::chrono::seconds(1));
  QObject::connect(&tick_, &QTimer::timeout, [this] { Tick(); });
}

LiveReception::~LiveReception() {
  events_ = {};
  Stop();
}

void LiveReception::Start() {
  if (status_.phase != ReceptionPhase::kIdle) return;
  loader_.StartLoad();
  status_.phase = ReceptionPhase::kConnecting;
  link_->Open();
}

void LiveReception::Stop() {
  if (!IsActive()) return;
  // What has arrived is taken in before the line goes.
  ReadAvailable();
  End(ReceptionEnd::kStopped, {});
}

void LiveReception::Opened() {
  if (status_.phase != ReceptionPhase::kConnecting) return;
  if (status_.connections == 0) {
    // The recording starts with the first connection: a TNC that is never reached leaves no file.
    if (!recording_.Create(options_.record_dir, QDateTime::currentDateTimeUtc())) {
      End(ReceptionEnd::kCannotRecord, recording_.Error());
      return;
    }
    if (!csv_.Open(recording_.CsvPath())) {
      // Nothing has been received yet: the empty recording goes again.
      recording_.Close();
      QFile::remove(recording_.Path());
      End(ReceptionEnd::kCannotRecord, QStringLiteral("cannot create %1: %2").arg(csv_.Path(), csv_.Error()));
      return;
    }
    status_.recording = recording_.Path();
    status_.csv = recording_.CsvPath();
    TellPoint();  // the start of the recording
  }
  ++status_.connections;
  backoff_s_ = 1;
  status_.phase = ReceptionPhase::kConnected;
  status_.problem.clear();
  Notify(events_.connected);
  ReadAvailable();
}

void LiveReception::Closed(const QString& reason) {
  const ReceptionPhase phase = status_.phase;
  if (phase == ReceptionPhase::kConnected) ReadAvailable();  // the bytes that came before the drop
  if (status_.phase == ReceptionPhase::kEnded) return;
  link_->Close();
  status_.problem = reason;
  status_.line_was_open = phase == ReceptionPhase::kConnected;
  if (phase == ReceptionPhase::kConnecting && status_.connections == 0) {
    End(ReceptionEnd::kNeverConnected, reason);
    return;
  }
  if (!options_.reconnect) {
    End(ReceptionEnd::kTncClosed, reason);
    return;
  }
  WaitToReconnect();
}

void LiveReception::WaitToReconnect() {
  status_.phase = ReceptionPhase::kWaiting;
  status_.retry_in_s = backoff_s_;
  backoff_s_ = std::min(backoff_s_ * 2, kLongestWaitS);
  tick_.start();
  Notify(events_.dropped);
}

void LiveReception::Tick() {
  if (status_.phase != ReceptionPhase::kWaiting) return;
  if (--status_.retry_in_s > 0) {
    Notify(events_.waiting);
    return;
  }
  tick_.stop();
  status_.phase = ReceptionPhase::kConnecting;
  link_->Open();
}

void LiveReception::ReadAvailable() {
  if (status_.phase != ReceptionPhase::kConnected) return;
  QIODevice& device = link_->Device();
  bool got_any = false;
  for (;;) {
    const qint64 got = device.read(reinterpret_cast<char*>(buffer_.get()), kReadSize);
    if (got <= 0) break;
    got_any = true;
    ++status_.reads;
    // Each frame that opens in this read is stamped with the time it arrived, in a timestamp frame
    // put before it, so the recording says when every beacon was received.
    stamped_.clear();
    const std::optional<ReceptionTime> received =
        received_at_ ? received_at_() : std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
    if (received) {
      inserter_.Insert({buffer_.get(), static_cast<std::size_t>(got)}, *received, stamped_);
    } else {
      stamped_.assign(buffer_.get(), buffer_.get() + got);
    }
    // Recorded before decoded: the recording holds every byte the decode has seen, and only those.
    const std::int64_t recorded = recording_.Append(stamped_);
    FeedRecorded({stamped_.data(), static_cast<std::size_t>(recorded)});
    if (recorded == static_cast<std::int64_t>(stamped_.size())) status_.bytes += got;
    status_.tally = loader_.Tally();
    if (!recording_.Error().isEmpty()) {
      End(ReceptionEnd::kCannotRecord, QStringLiteral("cannot write %1: %2").arg(recording_.Path(), recording_.Error()));
      return;
    }
    if (csv_.Failed()) {
      End(ReceptionEnd::kCannotRecord, QStringLiteral("cannot write %1: %2").arg(csv_.Path(), csv_.Error()));
      return;
    }
  }
  if (got_any) Notify(events_.read);
}

void LiveReception::FeedRecorded(std::span<const std::uint8_t> bytes) {
  // Fed in parts, before the last FEND, the FEND and after it: the loader stands between frames
  // before or after that FEND, past every beacon of the read. The cut frames do not depend on
  // the parts.
  const auto* last_fend = static_cast<const std::uint8_t*>(::memrchr(bytes.data(), kFend, bytes.size()));
  const std::size_t split = last_fend == nullptr ? bytes.size() : static_cast<std::size_t>(last_fend - bytes.data());
  const std::size_t after = std::min(split + 1, bytes.size());
  for (const std::span<const std::uint8_t> part :
       {bytes.first(split), bytes.subspan(split, after - split), bytes.subspan(after)}) {
    if (part.empty()) continue;
    loader_.Feed(part, sinks_);
    if (loader_.AtPoint()) TellPoint();
  }
}

void LiveReception::TellPoint() {
  const LoadPoint point = loader_.Point();
  for (BeaconSink* sink : sinks_) sink->Reached(point);
}

void LiveReception::End(ReceptionEnd end, const QString& problem) {
  if (status_.phase == ReceptionPhase::kEnded) return;
  tick_.stop();
  link_->Close();
  const bool recorded = recording_.Close();
  const bool csv_whole = csv_.Close();
  status_.tally = loader_.Tally();
  status_.csv_complete = csv_whole && csv_.Lines() == status_.tally.beacons;
  status_.recording_missing = recording_.Missing();
  status_.csv_missing = csv_.Missing();
  status_.phase = ReceptionPhase::kEnded;
  status_.end = end;
  status_.problem = problem;
  if (end != ReceptionEnd::kCannotRecord && (!recorded || !csv_whole)) {
    // The last sync failed, so the data may not have reached the disk, or a file is gone.
    QStringList problems;
    if (!recorded) {
      problems << (recording_.Missing() ? recording_.Error()
                                        : QStringLiteral("cannot write %1: %2").arg(recording_.Path(), recording_.Error()));
    }
    if (!csv_whole) {
      problems << (csv_.Missing() ? csv_.Error() : QStringLiteral("cannot write %1: %2").arg(csv_.Path(), csv_.Error()));
    }
    status_.end = ReceptionEnd::kCannotRecord;
    status_.problem = problems.join(QStringLiteral("; "));
  }
  Notify(events_.ended);
}

}  // namespace qib2
