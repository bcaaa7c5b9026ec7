#include "app/serve_command.h"

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslKey>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "app/limits_command.h"
#include "app/termination_signals.h"
#include "archive/archive_location.h"
#include "archive/submission_store.h"
#include "serve/collection_server.h"
#include "serve/dashboard.h"
#include "serve/dashboard_data.h"
#include "share/share_settings.h"

namespace qib2 {
namespace {

int BadArguments(std::ostream& err, const QString& text) {
  err << "qib2-decode: " << text.toStdString() << " (see --help)\n";
  return 2;
}

struct ListenAddress {
  QHostAddress host;
  quint16 port = 0;
};

// "8080", "127.0.0.1:8080", "0.0.0.0:8080", "[::]:8080", "localhost:8080".
std::optional<ListenAddress> ParseListen(const QString& text) {
  QString host = QStringLiteral("127.0.0.1");
  QString port = text.trimmed();
  const qsizetype colon = port.lastIndexOf(u':');
  if (colon >= 0) {
    host = port.left(colon);
    port = port.mid(colon + 1);
    if (host.startsWith(u'[') && host.endsWith(u']')) host = host.mid(1, host.size() - 2);
    if (host == QLatin1String("localhost")) host = QStringLiteral("127.0.0.1");
  }
  bool ok = false;
  const uint number = port.toUInt(&ok);
  QHostAddress address;
  if (!ok || number == 0 || number > 65535 || !address.setAddress(host)) return std::nullopt;
  return ListenAddress{address, static_cast<quint16>(number)};
}

std::optional<QByteArray> ReadSmallFile(const QString& path, QString& error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    error = QStringLiteral("%1: %2").arg(path, file.errorString());
    return std::nullopt;
  }
  return file.read(1024 * 1024);
}

std::optional<QSslConfiguration> TlsOf(const QString& cert_path, const QString& key_path, QString& error) {
  const std::optional<QByteArray> cert_text = ReadSmallFile(cert_path, error);
  if (!cert_text) return std::nullopt;
  const std::optional<QByteArray> key_text = ReadSmallFile(key_path, error);
  if (!key_text) return std::nullopt;
  const QList<QSslCertificate> chain = QSslCertificate::fromData(*cert_text, QSsl::Pem);
  if (chain.isEmpty()) {
    error = QStringLiteral("%1: no PEM certificate in it").arg(cert_path);
    return std::nullopt;
  }
  QSslKey key(*key_text, QSsl::Rsa, QSsl::Pem);
  if (key.isNull()) key = QSslKey(*key_text, QSsl::Ec, QSsl::Pem);
  if (key.isNull()) {
    error = QStringLiteral("%1: no unencrypted PEM RSA or EC private key in it").arg(key_path);
    return std::nullopt;
  }
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setLocalCertificateChain(chain);
  tls.setPrivateKey(key);
  return tls;
}

// Every connection is a file descriptor: the soft limit of 1,024 would run out before the limit
// of open connections does.
void RaiseOpenFiles() {
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0) return;
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
}

// Each beacon once, the first time the archive holds it, in the order the batch stored them, with
// the station that reported it: a beacon a second station reports again is no new reading.
void AlertOnNewBeacons(std::span<const StationReport> reports, const StoredReports& stored, AlertSink& sink) {
  for (std::size_t i = 0; i < reports.size() && i < stored.outcomes.size(); ++i) {
    if (stored.outcomes[i] == ReportOutcome::kNewBeacon) sink.Check(reports[i].frame, reports[i].station);
  }
}

}  // namespace

ServeOptions AddServeOptions(QCommandLineParser& parser) {
  ServeOptions options{
      QCommandLineOption(QStringLiteral("serve"),
                         QStringLiteral("Run a collection server: take stations' SiDS submissions (form POSTs to / or "
                                        "/api/telemetry/) into --archive, for the satellite --norad; GET /health gives counts. "
                                        "Listens on 127.0.0.1 unless HOST says otherwise (0.0.0.0 or [::] for every "
                                        "address). Ends on SIGTERM or SIGINT once the requests it has are answered."),
                         QStringLiteral("[HOST:]PORT")),
      QCommandLineOption(QStringLiteral("tls-cert"),
                         QStringLiteral("With --serve: serve HTTPS with this PEM certificate (chain)."), QStringLiteral("FILE")),
      QCommandLineOption(QStringLiteral("tls-key"),
                         QStringLiteral("With --serve and --tls-cert: the certificate's PEM private key."),
                         QStringLiteral("FILE")),
      QCommandLineOption(QStringLiteral("tokens"),
                         QStringLiteral("With --serve: take submissions only with the station's token "
                                        "(Authorization: Bearer TOKEN); FILE has \"CALLSIGN TOKEN\" lines and "
                                        "must be readable by its owner only."),
                         QStringLiteral("FILE")),
      QCommandLineOption(QStringLiteral("limit"),
                         QStringLiteral("With --serve: change a limit (may be repeated): body=BYTES, "
                                        "header-bytes=BYTES, header-lines=N, request-timeout=MS, idle-timeout=MS, "
                                        "connections=N, rate=REQUESTS_A_SECOND (0: none), burst=N, streams=N (the "
                                        "dashboard's open event streams), viewer-rate=REQUESTS_A_SECOND."),
                         QStringLiteral("NAME=VALUE")),
      QCommandLineOption(QStringLiteral("viewer-tokens"),
                         QStringLiteral("With --serve: show the dashboard (GET /) and its API only with a viewer's "
                                        "token (Authorization: Bearer TOKEN, or ?token=TOKEN); FILE has \"NAME TOKEN\" "
                                        "lines and must be readable by its owner only."),
                         QStringLiteral("FILE")),
  };
  parser.addOptions({options.serve, options.tls_cert, options.tls_key, options.tokens, options.limit, options.viewer_tokens});
  return options;
}

std::optional<int> RunServeCommand(const QCommandLineParser& parser, const ServeOptions& options,
                                   const ArchiveOptions& archive_options, const ShareOptions& share_options,
                                   const AlertOptions& alert_options, std::ostream& out, std::ostream& err) {
  if (!parser.isSet(options.serve)) {
    for (const QCommandLineOption* only :
         {&options.tls_cert, &options.tls_key, &options.tokens, &options.limit, &options.viewer_tokens}) {
      if (parser.isSet(*only)) return BadArguments(err, QStringLiteral("--%1 goes with --serve").arg(only->names().front()));
    }
    return std::nullopt;
  }
  const std::optional<ListenAddress> listen = ParseListen(parser.value(options.serve));
  if (!listen) return BadArguments(err, QStringLiteral("--serve takes [HOST:]PORT with an IP address or localhost"));
  if (!parser.isSet(archive_options.archive)) return BadArguments(err, QStringLiteral("--serve needs --archive"));
  if (!parser.isSet(share_options.norad)) return BadArguments(err, QStringLiteral("--serve needs --norad"));
  if (!parser.positionalArguments().isEmpty()) return BadArguments(err, QStringLiteral("--serve takes no capture file"));
  if (parser.isSet(options.tls_cert) != parser.isSet(options.tls_key)) {
    return BadArguments(err, QStringLiteral("--tls-cert and --tls-key go together"));
  }
  const Parsed<std::int64_t> norad = ParseNoradId(parser.value(share_options.norad));
  if (!norad.value) return BadArguments(err, norad.error);
  ServeSettings settings;
  settings.norad_id = *norad.value;
  for (const QString& setting : parser.values(options.limit)) {
    if (const ParsedLimit parsed = SetLimit(settings.limits, setting); !parsed.ok) return BadArguments(err, parsed.error);
  }
  if (parser.isSet(options.tokens)) {
    ReadTokens tokens = StationTokens::FromFile(parser.value(options.tokens));
    if (!tokens.tokens) {
      err << "qib2-decode: " << tokens.error.toStdString() << "\n";
      return 1;
    }
    settings.tokens = std::move(tokens.tokens);
  }
  if (parser.isSet(options.tls_cert)) {
    QString error;
    settings.tls = TlsOf(parser.value(options.tls_cert), parser.value(options.tls_key), error);
    if (!settings.tls) {
      err << "qib2-decode: " << error.toStdString() << "\n";
      return 1;
    }
  }
  const ParsedArchiveLocation location = ParseArchiveLocation(parser.value(archive_options.archive));
  if (!location.location) return BadArguments(err, location.error);
  // --limits alone colours the dashboard; with a hook it alerts too.
  ParsedAlerts alerts;
  if (parser.isSet(alert_options.webhook) || parser.isSet(alert_options.command)) {
    alerts = AlertsOf(parser, alert_options, err);
    if (alerts.exit_code != 0) return alerts.exit_code;
  } else if (parser.isSet(QStringLiteral("limits-report"))) {
    return BadArguments(err, QStringLiteral("--limits-report does not go with --serve"));
  }
  DashboardSettings dashboard;
  if (parser.isSet(QStringLiteral("limits"))) {
    std::optional<LimitsTable> limits = ReadLimitsFile(parser.value(QStringLiteral("limits")), err);
    if (!limits) return 1;
    dashboard.limits = std::move(*limits);
  }
  if (parser.isSet(options.viewer_tokens)) {
    ReadTokens tokens = StationTokens::FromFile(parser.value(options.viewer_tokens));
    if (!tokens.tokens) {
      err << "qib2-decode: " << tokens.error.toStdString() << "\n";
      return 1;
    }
    dashboard.viewer_tokens = std::move(tokens.tokens);
  }

  RaiseOpenFiles();
  // The signals are blocked before anything can start a thread.
  CollectionServer* running = nullptr;
  bool stopping = false;
  const TerminationSignals termination([&] {
    if (running == nullptr || stopping) return;
    stopping = true;
    running->Stop([] { QCoreApplication::exit(0); });
  });
  // Started after the signals are blocked: it sends on a thread of its own. Its sink is used on
  // the store's thread alone, as each batch is stored.
  std::unique_ptr<AlertRun> alert_run;
  if (alerts.setup) alert_run = std::make_unique<AlertRun>(std::move(*alerts.setup), AlertOrigin{{}, settings.norad_id});
  AlertSink* alert_sink = alert_run ? &alert_run->Sink() : nullptr;
  dashboard.max_streams = settings.limits.max_streams;
  dashboard.requests_per_second = settings.limits.viewer_requests_per_second;
  const ArchiveLocation archive = *location.location;
  // The dashboard outlives the server: the store's thread, which tells it of new beacons, ends
  // with the server.
  CollectionServer* refusing = nullptr;
  Dashboard viewers(std::move(dashboard), archive, [&refusing](const QHostAddress& peer, int status, const QString& reason) {
    if (refusing != nullptr) refusing->Refused(peer, status, reason);
  });
  CollectionServer server(std::move(settings));
  refusing = &server;
  QString open_error;
  const bool opened = server.OpenArchive(
      [archive, alert_sink, &viewers](QString& error) -> CollectionServer::StoreBatch {
        SubmissionStore::Opened store = SubmissionStore::Open(archive);
        if (!store.store) {
          error = store.error;
          return {};
        }
        std::shared_ptr<SubmissionStore> kept(std::move(store.store));
        return [kept, alert_sink, &viewers](std::span<const StationReport> reports) {
          StoredReports stored = kept->Store(reports);
          if (alert_sink && stored.error.isEmpty()) AlertOnNewBeacons(reports, stored, *alert_sink);
          if (std::find(stored.outcomes.begin(), stored.outcomes.end(), ReportOutcome::kNewBeacon) != stored.outcomes.end()) {
            viewers.BeaconsStored();
            // Every server on a PostgreSQL archive shows its viewers what any of them stored.
            QString why;
            if (!NotifyNewBeacons(kept->Stored(), why)) {
              std::fprintf(stderr, "qib2-decode: cannot tell other servers of new beacons: %s\n", qPrintable(why));
            }
          }
          return stored;
        };
      },
      open_error);
  if (!opened) {
    err << "qib2-decode: " << archive.Display().toStdString() << ": " << open_error.toStdString() << "\n";
    return 1;
  }
  QString error;
  if (!viewers.Open(error)) {
    err << "qib2-decode: " << archive.Display().toStdString() << ": dashboard: " << error.toStdString() << "\n";
    return 1;
  }
  viewers.Route(server);
  if (!server.Listen(listen->host, listen->port, error)) {
    err << "qib2-decode: " << error.toStdString() << "\n";
    return 1;
  }
  running = &server;
  out << "qib2-decode: serving " << (parser.isSet(options.tls_cert) ? "https" : "http") << " on "
      << listen->host.toString().toStdString() << ":" << server.Port() << " into " << location.location->Display().toStdString()
      << std::endl;
  const int code = QCoreApplication::exec();
  out << "qib2-decode: served: " << server.Counts().Text().toStdString() << std::endl;
  if (alert_run) alert_run->Finish(kAlertGrace, err);
  return code;
}

}  // namespace qib2
