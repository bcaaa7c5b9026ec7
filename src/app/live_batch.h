#pragma once
// The batch command's live reception: records and decodes what a TNC hands over, printing a line
// when it connects, one per beacon as it arrives and one when the line drops.

#include <QEventLoop>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "archive/reception_archive.h"
#include "beacon/beacon_sink.h"
#include "live/live_reception.h"
#include "live/tnc_address.h"
#include "share/share_feed.h"
#include "texts/text_formats.h"

namespace qib2 {

struct LiveRequest {
  TncAddress tnc;
  QString record_dir = QStringLiteral(".");
  // End when the TNC closes the line instead of connecting again.
  bool once = false;
  // How long a connection may stay silent before the command says that no frame has come.
  std::chrono::milliseconds quiet_note{std::chrono::seconds(10)};
  // More sinks for every beacon.
  std::vector<BeaconSink*> sinks;
  // The archive every beacon goes to as well, or none. The command says when storing fails and
  // when it works again, and finishes the archive when the reception ends.
  ReceptionArchive* archive = nullptr;
  // Shares every beacon as it arrives, or none. The command prints each attempt a server did not
  // take and, when the reception ends, what was sent and what waits in the queue.
  ShareFeed* share = nullptr;
  // Instead of the TNC's address: a line of the caller's own.
  OwnLine line;
};

class LiveBatch {
 public:
  LiveBatch(const LiveRequest& request, const TextFormats& formats, std::ostream& out, std::ostream& err);

  // Runs the reception until it ends. Returns the exit code: 0 when it was stopped or, with
  // `once`, the TNC closed the line; 1 when it never connected, could not record, left beacons
  // out of the archive or the share queue, or a server refused a beacon.
  int Run();
  // Ends the reception cleanly, with the recording and the CSV complete; Run() then returns, once
  // the requests in flight have their answers (a few seconds at most).
  void Stop() { reception_.Stop(); }

  const ReceptionStatus& Status() const { return reception_.Status(); }

 private:
  void Connected();
  void Read();
  void Dropped();
  void Ended();
  void ArchiveFailed();
  void ArchiveRecovered();
  void FinishArchive();
  void ShareFailed(const QString& server, const ServerAnswer& answer);
  void FinishShare();
  void Done();

  const TextFormats& formats_;
  std::ostream& out_;
  std::ostream& err_;
  QEventLoop loop_;
  QTimer quiet_;
  TextFormats::DateMemo memo_;
  bool told_outside_ = false;
  std::int64_t frames_at_connect_ = 0;
  int exit_code_ = 0;
  BeaconCallback print_beacon_;
  ReceptionArchive* archive_;
  ShareFeed* share_;
  QTimer share_grace_;
  std::int64_t failed_at_start_ = 0;
  bool done_ = false;
  LiveReception reception_;
};

}  // namespace qib2
