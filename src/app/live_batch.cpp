#include "app/live_batch.h"

#include <string>

#include "app/share_command.h"
#include "beacon/decode.h"
#include "live/reception_text.h"

namespace qib2 {
namespace {

// Bytes outside any frame before the command asks whether the port speaks KISS at all: a little
// line noise before the first frame is no reason to.
constexpr std::int64_t kOutsideNote = 1024;
// How long the end goes on sending what waits: the rest stays queued for the next run, and a
// request still in flight then is a beacon that may be sent again.
constexpr std::chrono::seconds kShareGrace{3};

std::string Text(const QString& text) { return text.toStdString(); }

}  // namespace

LiveBatch::LiveBatch(const LiveRequest& request, const TextFormats& formats, std::ostream& out, std::ostream& err)
    : formats_(formats),
      out_(out),
      err_(err),
      print_beacon_([this](std::int64_t n, const BeaconFrame& frame) {
        std::string text(formats_.MaxDateTimeBytes(), '\0');
        text.resize(static_cast<std::size_t>(formats_.WriteDateTime(text.data(), DecodeFcpuTime(frame), memo_) - text.data()));
        out_ << "beacon " << n << ": " << text << "\n";
      }),
      archive_(request.archive),
      share_(request.share),
      reception_(
          {.tnc = request.tnc, .record_dir = request.record_dir, .reconnect = !request.once}, formats,
          [&] {
            std::vector<BeaconSink*> sinks{&print_beacon_};
            sinks.insert(sinks.end(), request.sinks.begin(), request.sinks.end());
            if (request.archive) sinks.push_back(request.archive);
            if (request.share) sinks.push_back(request.share);
            return sinks;
          }(),
          {.connected = [this] { Connected(); },
           .read = [this] { Read(); },
           .dropped = [this] { Dropped(); },
           .waiting = {},
           .ended = [this] { Ended(); }},
          request.line) {
  quiet_.setSingleShot(true);
  quiet_.setInterval(request.quiet_note);
  QObject::connect(&quiet_, &QTimer::timeout, [this] {
    if (reception_.Status().tally.frames == frames_at_connect_)
      out_ << Text(reception_.Status().tnc) << ": no frame yet\n" << std::flush;
  });
  if (archive_) {
    archive_->SetEvents({.failed = [this] { ArchiveFailed(); }, .recovered = [this] { ArchiveRecovered(); }});
    // It may have failed already, making the reception's row.
    if (archive_->Failing()) ArchiveFailed();
  }
  if (share_) {
    share_->SetEvents({.failed = [this](const QString& server, const ServerAnswer& answer) { ShareFailed(server, answer); },
                       .done =
                           [this] {
                             // The end waits for the last answers only.
                             if (share_grace_.isActive()) Done();
                           },
                       .trouble = [this](const QString& text) { out_ << "share: " << Text(text) << "\n"
                                                                     << std::flush; }});
    share_grace_.setSingleShot(true);
    share_grace_.setInterval(kShareGrace);
    QObject::connect(&share_grace_, &QTimer::timeout, [this] { Done(); });
  }
}

int LiveBatch::Run() {
  // What earlier runs left in the queue goes out while this reception runs.
  if (share_) {
    failed_at_start_ = share_->Status().failed;
    share_->Start();
  }
  reception_.Start();
  if (!done_) loop_.exec();
  return exit_code_;
}

void LiveBatch::Connected() {
  const ReceptionStatus& status = reception_.Status();
  if (status.connections == 1) {
    if (share_) share_->KeepRecording(status.recording);
    out_ << "connected to " << Text(status.tnc) << ", recording to " << Text(status.recording) << "\n";
  } else {
    out_ << "connected to " << Text(status.tnc) << " again\n";
  }
  out_ << std::flush;
  frames_at_connect_ = status.tally.frames;
  quiet_.start();
}

void LiveBatch::Read() {
  const ReceptionStatus& status = reception_.Status();
  if (!told_outside_ && status.tally.beacons == 0 && status.tally.bytes_outside >= kOutsideNote) {
    told_outside_ = true;
    out_ << Text(status.tnc) << ": " << Text(ReceptionCountText(status)) << "\n";
  }
  out_ << std::flush;
}

void LiveBatch::Dropped() {
  quiet_.stop();
  const ReceptionStatus& status = reception_.Status();
  if (status.line_was_open) {
    out_ << "connection to " << Text(status.tnc) << " dropped: " << Text(status.problem);
  } else {
    out_ << "cannot connect to " << Text(status.tnc) << ": " << Text(status.problem);
  }
  out_ << ", reconnecting in " << status.retry_in_s << " s\n" << std::flush;
}

void LiveBatch::Ended() {
  quiet_.stop();
  const ReceptionStatus& status = reception_.Status();
  switch (status.end) {
    case ReceptionEnd::kNeverConnected:
      err_ << "qib2-decode: cannot connect to " << Text(status.tnc) << ": " << Text(status.problem) << "\n";
      exit_code_ = 1;
      break;
    case ReceptionEnd::kCannotRecord:
      err_ << "qib2-decode: cannot record: " << Text(status.problem) << "\n";
      exit_code_ = 1;
      break;
    case ReceptionEnd::kTncClosed:
      out_ << "connection to " << Text(status.tnc) << " dropped: " << Text(status.problem) << "\n";
      break;
    case ReceptionEnd::kStopped: break;
  }
  if (!status.recording.isEmpty()) {
    // The capture line of a load, so that a reception reads like a load of its recording.
    out_ << Text(status.recording) << ": " << status.tally.beacons << " beacons in " << status.tally.frames << " frames";
    if (status.csv_missing) {
      out_ << ", CSV not written\n";  // the reason went to the error stream
    } else if (status.csv_complete) {
      out_ << ", CSV written to " << Text(status.csv) << "\n";
    } else {
      out_ << ", CSV written to " << Text(status.csv) << " in part\n";
      err_ << Text(status.csv) << " lacks the last beacons; qib2-decode " << Text(status.recording)
           << " writes it whole once the disk has room\n";
    }
  }
  if (archive_) FinishArchive();
  out_ << std::flush;
  err_ << std::flush;
  if (!share_) {
    Done();
    return;
  }
  share_->Finish();
  if (share_->Done()) {
    Done();
  } else {
    share_grace_.start();
  }
}

void LiveBatch::Done() {
  if (done_) return;
  if (share_) FinishShare();
  done_ = true;
  loop_.quit();
}

void LiveBatch::ShareFailed(const QString& server, const ServerAnswer& answer) {
  // 429 (too many requests) is a busy server's "later", as 503 is.
  const bool for_good = answer.http_status >= 400 && answer.http_status < 500 && answer.http_status != 429;
  out_ << "share: " << Text(server) << (for_good ? " refused a beacon: " : " did not take a beacon, trying again later: ")
       << Text(answer.text) << "\n"
       << std::flush;
}

void LiveBatch::FinishShare() {
  share_grace_.stop();
  const ShareSink& counts = share_->Counts();
  const QString name = reception_.Status().recording.isEmpty() ? reception_.Status().tnc : reception_.Status().recording;
  PrintQueued(name, counts, out_);
  const QString queue_error = share_->Error();
  if (!queue_error.isEmpty()) {
    exit_code_ = 1;
    err_ << "qib2-decode: share queue: " << Text(queue_error);
    if (!reception_.Status().recording.isEmpty()) {
      // The recording has every beacon with its reception time: sharing it later queues what is missing.
      err_ << "; qib2-decode --share " << Text(reception_.Status().recording) << " queues the beacons after it";
    }
    err_ << "\n";
  }
  const ShareStatus status = share_->Status();
  PrintShareResult(status, out_);
  if (status.failed > failed_at_start_) exit_code_ = 1;
  out_ << std::flush;
  err_ << std::flush;
}

void LiveBatch::ArchiveFailed() {
  const auto retry_s = std::chrono::ceil<std::chrono::seconds>(archive_->RetryInterval()).count();
  out_ << Text(archive_->Name()) << ": cannot store beacons: " << Text(archive_->Problem()) << "; " << archive_->Held()
       << " waiting in memory, trying again every " << retry_s << " s\n"
       << std::flush;
}

void LiveBatch::ArchiveRecovered() {
  out_ << Text(archive_->Name()) << ": storing again: " << archive_->Recovered() << " waiting beacons stored\n" << std::flush;
}

void LiveBatch::FinishArchive() {
  const ReceptionStatus& status = reception_.Status();
  if (archive_->Finish()) {
    out_ << archive_->NewBeacons() << " new beacons in " << Text(archive_->Name()) << ", " << archive_->Repeats()
         << " already there\n";
    return;
  }
  exit_code_ = 1;
  err_ << "qib2-decode: " << Text(archive_->Name()) << ": ";
  if (archive_->Held() > 0) err_ << archive_->Held() << " beacons not stored: ";
  err_ << Text(archive_->Problem());
  if (archive_->Held() > 0 && !status.recording.isEmpty()) {
    // The recording holds every byte: importing it stores what is missing, and nothing twice.
    err_ << "; qib2-decode --archive " << Text(archive_->Name()) << " " << Text(status.recording) << " stores them";
  }
  err_ << "\n";
}

}  // namespace qib2
