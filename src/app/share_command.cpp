#include "app/share_command.h"

#include <QEventLoop>
#include <algorithm>
#include <functional>
#include <QTimer>
#include <string>
#include <utility>

#include "archive/archive.h"
#include "archive/archive_location.h"
#include "archive/station_times.h"
#include "load/capture_loader.h"
#include "load/open_capture.h"
#include "share/share_queue.h"
#include "share/share_sender.h"
#include "share/share_settings.h"
#include "share/share_settings_file.h"
#include "share/share_sink.h"

namespace qib2 {
namespace {

std::string Text(const QString& text) { return text.toStdString(); }

int BadArguments(std::ostream& err, const QString& text) {
  err << "qib2-decode: " << Text(text) << " (see --help)\n";
  return 2;
}

QString TimeText(ReceptionTime time) { return SidsTimestamp(time); }

void PrintCounts(const ShareCounts& counts, std::ostream& out) {
  out << "share queue: " << counts.waiting << " waiting, " << counts.failed << " failed";
  if (counts.set_aside > 0) out << " (" << counts.set_aside << " of them damaged, set aside)";
  out << "\n";
}

int ShareStatusCommand(std::ostream& out, std::ostream& err) {
  const std::unique_ptr<ShareQueue> queue = OpenShareQueue(err);
  if (!queue) return 1;
  // Counting can go through pages that a damaged file still reads well: what it says counts
  // only once the whole file is known to be whole.
  if (const QString damage = queue->CheckFiles(); !damage.isEmpty()) {
    err << "qib2-decode: the share queue is damaged: " << Text(damage) << "\n";
    return 1;
  }
  const ShareCounts counts = queue->Counts();
  const std::vector<QueuedBeacon> rows = queue->All();
  if (!queue->LastError().isEmpty()) {
    err << "qib2-decode: the share queue cannot be read: " << Text(queue->LastError()) << "\n";
    return 1;
  }
  PrintCounts(counts, out);
  for (const QueuedBeacon& row : rows) {
    out << (row.set_aside ? "damaged "
            : row.failed  ? "failed  "
                          : "waiting ")
        << Text(TimeText(row.received)) << "  " << Text(ServerDisplayName(QUrl(row.server))) << "  attempts " << row.attempts;
    if (!row.failed && row.attempts > 0) out << "  next " << Text(TimeText(row.next_attempt));
    if (!row.last_error.isEmpty()) out << "  last: " << Text(row.last_error);
    out << "\n";
  }
  return 0;
}

// Queues the beacons `feed` hands over in one commit, before any is sent, and says so under
// `name`; false when they could not be read or queued.
bool QueueBeacons(const QString& name, ShareQueue& queue, const ShareSettings& settings,
                  const std::function<QString(ShareSink&)>& feed, std::ostream& out, std::ostream& err) {
  ShareSink sink(queue, settings);
  const QueuedInOneCommit queued = QueueInOneCommit(queue, sink, feed);
  if (!queued.read_error.isEmpty()) {
    err << "qib2-decode: " << Text(name) << ": " << Text(queued.read_error) << "\n";
    return false;
  }
  if (!queued.queue_error.isEmpty()) {
    err << "qib2-decode: " << Text(name) << ": share queue: " << Text(queued.queue_error) << "\n";
    return false;
  }
  PrintQueued(name, sink, out);
  return true;
}

// Queues the dated beacons of `path`; false when the capture could not be read or queued.
bool QueueCapture(const QString& path, ShareQueue& queue, const ShareSettings& settings, std::ostream& out, std::ostream& err) {
  OpenedCapture opened = OpenCapture(path);
  if (!opened.file) {
    err << "qib2-decode: " << Text(path) << ": " << Text(opened.error.description) << "\n";
    return false;
  }
  return QueueBeacons(
      path, queue, settings,
      [&opened](ShareSink& sink) {
        BeaconSink* const sinks[] = {&sink};
        CaptureLoader loader;
        loader.StartLoad();
        const LoadResult result = loader.Read(*opened.file, sinks);
        return result.status == LoadStatus::kOpenError ? result.error.description : QString();
      },
      out, err);
}

// Queues the dated beacons of the archive at `location` with this station's times; false when
// it could not be read or queued.
bool QueueArchive(const QString& location, ShareQueue& queue, const ShareSettings& settings, std::ostream& out,
                  std::ostream& err) {
  const ParsedArchiveLocation parsed = ParseArchiveLocation(location);
  Archive::Opened opened = parsed.location ? Archive::Open(*parsed.location, Archive::Access::kRead) : Archive::Opened{};
  if (!opened.archive) {
    err << "qib2-decode: " << Text(parsed.location ? opened.error : parsed.error) << "\n";
    return false;
  }
  return QueueBeacons(
      opened.archive->Location().Display(), queue, settings,
      [&](ShareSink& sink) { return ReadStationTimes(*opened.archive, settings.callsign, sink); }, out, err);
}

}  // namespace

std::unique_ptr<ShareQueue> OpenShareQueue(std::ostream& err) {
  QString error;
  const QString path = ShareQueue::DefaultPath(error);
  std::unique_ptr<ShareQueue> queue = path.isEmpty() ? nullptr : ShareQueue::Open(path, error);
  if (!queue) err << "qib2-decode: " << Text(error) << "\n";
  return queue;
}

void PrintQueued(const QString& name, const ShareSink& sink, std::ostream& out) {
  out << Text(name) << ": share: " << sink.Queued() << " queued";
  if (sink.AlreadyQueued() > 0) out << ", " << sink.AlreadyQueued() << " queued before";
  if (sink.Undated() > 0) {
    QStringList numbers;
    for (const std::int64_t number : sink.UndatedNumbers()) numbers << QString::number(number);
    if (sink.Undated() > sink.UndatedNumbers().size()) numbers << QStringLiteral("...");
    out << ", " << sink.Undated() << " without a reception time, not shared (beacon " << Text(numbers.join(QStringLiteral(", ")))
        << ")";
  }
  out << "\n";
}

void PrintShareResult(const ShareStatus& result, std::ostream& out) {
  out << "share: " << result.sent << " sent\n";
  for (const auto& [server, answer] : result.last_answers) {
    out << "share: " << Text(server) << " last answered: " << Text(answer.text) << "\n";
  }
  if (result.set_aside > 0) {
    out << "share: " << result.set_aside << " damaged in the queue, set aside, not sent (--share-status lists them)\n";
  }
  if (!result.queue_error.isEmpty()) {
    out << "share: the queue cannot be written (" << Text(result.queue_error) << "): " << result.held
        << " answers not recorded, their beacons go again on the next run\n";
  }
  PrintCounts({result.waiting, result.failed, 0}, out);
}

ShareOptions AddShareOptions(QCommandLineParser& parser) {
  ShareOptions options{
      QCommandLineOption(QStringLiteral("share"),
                         QStringLiteral("Send every beacon of the captures that has a reception time to the telemetry "
                                        "servers (the SiDS form POST); what cannot be sent now waits in a queue for "
                                        "the next run. With --archive: every beacon of the archive with the time "
                                        "this station (the callsign) heard it. With --live: every beacon as it "
                                        "arrives, stamped with its arrival time.")),
      QCommandLineOption(QStringLiteral("share-status"), QStringLiteral("Print the beacons waiting to be shared.")),
      QCommandLineOption(QStringLiteral("callsign"), QStringLiteral("With --share: the station's callsign."),
                         QStringLiteral("CALL")),
      QCommandLineOption(QStringLiteral("location"),
                         QStringLiteral("With --share: the station's place in decimal degrees, north and east positive."),
                         QStringLiteral("LAT,LON")),
      QCommandLineOption(QStringLiteral("locator"),
                         QStringLiteral("With --share: the station's Maidenhead locator, instead of --location."),
                         QStringLiteral("LOCATOR")),
      QCommandLineOption(QStringLiteral("norad"), QStringLiteral("With --share or --serve: the satellite's NORAD number."),
                         QStringLiteral("N")),
      QCommandLineOption(QStringLiteral("server"),
                         QStringLiteral("With --share: a telemetry server's address, or satnogs for SatNOGS DB; "
                                        "may be repeated."),
                         QStringLiteral("URL")),
  };
  parser.addOptions(
      {options.share, options.status, options.callsign, options.location, options.locator, options.norad, options.server});
  return options;
}

Parsed<ShareSettings> SavedShareSettings() {
  QString error;
  const QString path = DefaultShareSettingsPath(error);
  if (path.isEmpty()) return {ShareSettings{}, {}};  // nothing was ever saved where there is no folder
  return ReadShareSettings(path);
}

Parsed<ShareSettings> ShareSettingsOf(const QCommandLineParser& parser, const ShareOptions& options, ShareSettings settings) {
  // Asking to share is switching sharing on for this run, whatever the window last saved.
  settings.enabled = true;
  if (parser.isSet(options.callsign)) {
    const Parsed<QString> callsign = ParseCallsign(parser.value(options.callsign));
    if (!callsign.value) return {std::nullopt, callsign.error};
    settings.callsign = *callsign.value;
  }
  if (parser.isSet(options.location) && parser.isSet(options.locator)) {
    return {std::nullopt, QStringLiteral("--location and --locator both give the station's place: give one")};
  }
  if (parser.isSet(options.location) || parser.isSet(options.locator)) {
    const bool by_locator = parser.isSet(options.locator);
    const QString text = parser.value(by_locator ? options.locator : options.location);
    const Parsed<StationLocation> place = by_locator ? ParseLocator(text) : ParseLocation(text);
    if (!place.value) return {std::nullopt, place.error};
    settings.location = place.value;
    settings.locator = by_locator ? text.trimmed().toUpper() : QString();
  }
  if (parser.isSet(options.norad)) {
    const Parsed<std::int64_t> norad = ParseNoradId(parser.value(options.norad));
    if (!norad.value) return {std::nullopt, norad.error};
    settings.norad_id = norad.value;
  }
  if (parser.isSet(options.server)) {
    // The servers named replace the saved ones; a saved server named again keeps its token,
    // which never goes on a command line.
    std::vector<ShareServer> servers;
    for (const QString& text : parser.values(options.server)) {
      Parsed<ShareServer> server = ParseServer(text);
      if (!server.value) return {std::nullopt, server.error};
      const QString url = server.value->url.toString();
      if (std::any_of(servers.begin(), servers.end(), [&](const ShareServer& s) { return s.url.toString() == url; })) continue;
      if (const ShareServer* known = settings.FindServer(url)) server.value->token = known->token;
      servers.push_back(std::move(*server.value));
    }
    settings.servers = std::move(servers);
  }
  if (const QStringList missing = settings.Missing(); !missing.isEmpty()) {
    return {std::nullopt, QStringLiteral("cannot share: ") + missing.join(QStringLiteral(", "))};
  }
  return {std::move(settings), {}};
}

std::optional<int> RunShareCommand(const QCommandLineParser& parser, const ShareOptions& options, std::ostream& out,
                                   std::ostream& err) {
  const bool share = parser.isSet(options.share);
  const bool status = parser.isSet(options.status);
  if (!share && !status) {
    for (const QCommandLineOption* only :
         {&options.callsign, &options.location, &options.locator, &options.norad, &options.server}) {
      if (parser.isSet(*only)) {
        return BadArguments(err, QStringLiteral("--%1 goes with --share").arg(only->names().front()));
      }
    }
    return std::nullopt;
  }
  // The reception shares its beacons as they arrive.
  if (share && !status && parser.isSet(QStringLiteral("live"))) return std::nullopt;
  if (status) {
    if (share || !parser.positionalArguments().isEmpty()) {
      return BadArguments(err, QStringLiteral("--share-status takes no capture and no --share"));
    }
    return ShareStatusCommand(out, err);
  }
  const Parsed<ShareSettings> saved = SavedShareSettings();
  if (!saved.value) {
    err << "qib2-decode: " << Text(saved.error) << "\n";
    return 1;
  }
  const Parsed<ShareSettings> parsed = ShareSettingsOf(parser, options, *saved.value);
  if (!parsed.value) return BadArguments(err, parsed.error);
  const ShareSettings& settings = *parsed.value;
  // An archive's beacons go with the times this station heard them.
  const bool from_archive = parser.isSet(QStringLiteral("archive"));
  for (const char* other : {"export-csv", "from", "to", "station"}) {
    if (parser.isSet(QLatin1String(other)))
      return BadArguments(err, QStringLiteral("--%1 does not go with --share").arg(QLatin1String(other)));
  }
  if (from_archive && !parser.positionalArguments().isEmpty()) {
    return BadArguments(err, QStringLiteral("--share shares capture files or an --archive, not both"));
  }
  if (!from_archive && parser.positionalArguments().isEmpty()) {
    return BadArguments(err, QStringLiteral("--share needs a capture file or --archive"));
  }

  const std::unique_ptr<ShareQueue> queue = OpenShareQueue(err);
  if (!queue) return 1;
  bool ok = true;
  if (from_archive) ok = QueueArchive(parser.value(QStringLiteral("archive")), *queue, settings, out, err);
  for (const QString& path : parser.positionalArguments()) ok = QueueCapture(path, *queue, settings, out, err) && ok;

  const ShareCounts before = queue->Counts();
  ShareSender sender(*queue, settings);
  QEventLoop loop;
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, [&] {
    if (sender.NothingDueNow()) loop.quit();
  });
  sender.Kick();
  check.start(50);
  loop.exec();
  const ShareStatus result = sender.Status();
  PrintShareResult(result, out);
  return ok && result.failed == before.failed && result.queue_error.isEmpty() ? 0 : 1;
}

}  // namespace qib2
