#include "app/archive_command.h"

#include <string>

#include "app/archive_station.h"

#include "archive/archive.h"
#include "archive/archive_export.h"
#include "archive/import_captures.h"
#include "archive/archive_integrity.h"
#include "files/outcome_text.h"
#include "load/tally_text.h"

namespace qib2 {
namespace {

int BadArguments(std::ostream& err, const QString& text) {
  err << "qib2-decode: " << text.toStdString() << " (see --help)\n";
  return 2;
}

std::string Text(const QString& text) { return text.toStdString(); }

int Import(Archive& archive, const QStringList& captures, const QString& station, bool summary, const TextFormats& formats,
           std::ostream& out, std::ostream& err) {
  const std::string name = Text(archive.Location().Display());
  CaptureLoader loader;
  int exit_code = 0;
  ImportWatch watch;
  // Each capture's line as soon as it is imported, its reasons right after it.
  watch.imported = [&](const ImportedCapture& imported) {
    const ImportResult& result = imported.result;
    const std::string path = Text(imported.path);
    if (result.load.status != LoadStatus::kDone) {
      err << path << ": cannot load: Error # " << result.load.error.number << ": " << Text(result.load.error.description) << "\n";
      exit_code = 1;
      return;
    }
    std::string problems;
    out << Text(CaptureLineText(imported.path, result.load.tally.beacons, result.load.tally.frames, result.load.csv));
    if (!result.load.csv.written) {
      problems += Text(NotWrittenText(result.load.csv)) + "\n";
      exit_code = 1;
    }
    if (result.already_imported) {
      out << ", already in " << name << " since " << Text(result.imported_at.toString(Qt::ISODate)) << ": nothing added";
    } else if (result.archive_error.isEmpty()) {
      out << ", " << result.new_beacons << " new in " << name << ", " << result.repeats << " already there";
    } else {
      out << ", " << result.new_beacons << " new in " << name << " before it failed";
      problems += name + ": " + Text(result.archive_error) + "\n";
      exit_code = 1;
    }
    if (!result.load.read_warning.isEmpty()) {
      problems += path + ": reading stopped early: " + Text(result.load.read_warning) + "\n";
      exit_code = 1;
    }
    out << "\n";
    if (summary) out << path << ": found " << Text(TallyText(result.load.tally)) << "\n";
    out << std::flush;
    err << problems;
  };
  ImportCaptures(archive, loader, captures, formats, station, watch);
  return exit_code;
}

}  // namespace

ArchiveOptions AddArchiveOptions(QCommandLineParser& parser) {
  ArchiveOptions options{
      QCommandLineOption(QStringLiteral("archive"),
                         QStringLiteral("Import the captures (or, with --live, each beacon as it arrives; with "
                                        "--serve, the stations' submissions) into the archive <ARCHIVE>: a SQLite "
                                        "file, created if missing, or postgresql://user@host:port/dbname (the "
                                        "password from PGPASSWORD or ~/.pgpass). Each distinct beacon is stored "
                                        "once."),
                         QStringLiteral("ARCHIVE")),
      QCommandLineOption(QStringLiteral("export-csv"),
                         QStringLiteral("With --archive: write the archive's beacons to <OUT> in FCPU-time order, in "
                                        "the capture CSV's format, instead of importing."),
                         QStringLiteral("OUT")),
      QCommandLineOption(QStringLiteral("from"),
                         QStringLiteral("With --export-csv or --limits: only beacons from this FCPU date-time on (UTC, ISO 8601, "
                                        "such as 2013-03-10T14:22:05)."),
                         QStringLiteral("T")),
      QCommandLineOption(QStringLiteral("to"),
                         QStringLiteral("With --export-csv or --limits: only beacons up to this FCPU date-time (UTC, ISO 8601), "
                                        "included."),
                         QStringLiteral("T")),
      QCommandLineOption(QStringLiteral("station"),
                         QStringLiteral("With --archive: the station stored with each reception imported; without it, "
                                        "the callsign saved with the sharing settings."),
                         QStringLiteral("NAME")),
  };
  parser.addOption(options.archive);
  parser.addOption(options.export_csv);
  parser.addOption(options.from);
  parser.addOption(options.to);
  parser.addOption(options.station);
  return options;
}

std::optional<int> RunArchiveCommand(const QCommandLineParser& parser, const ArchiveOptions& options, const TextFormats& formats,
                                     std::ostream& out, std::ostream& err) {
  if (!parser.isSet(options.archive)) {
    for (const QCommandLineOption* option : {&options.export_csv, &options.from, &options.to, &options.station}) {
      if (parser.isSet(*option))
        return BadArguments(err, QStringLiteral("--%1 goes with --archive").arg(option->names().front()));
    }
    return std::nullopt;
  }
  if (parser.isSet(QStringLiteral("live"))) return std::nullopt;
  const ParsedArchiveLocation parsed = ParseArchiveLocation(parser.value(options.archive));
  if (!parsed.location) return BadArguments(err, QStringLiteral("--archive: %1").arg(parsed.error));
  if (parser.isSet(QStringLiteral("tlm"))) return BadArguments(err, QStringLiteral("--tlm does not go with --archive"));

  if (!parser.isSet(options.export_csv)) {
    for (const QCommandLineOption* option : {&options.from, &options.to}) {
      if (parser.isSet(*option))
        return BadArguments(err, QStringLiteral("--%1 goes with --export-csv").arg(option->names().front()));
    }
    if (parser.positionalArguments().isEmpty())
      return BadArguments(err, QStringLiteral("--archive needs capture files or --export-csv"));
    Archive::Opened opened = Archive::Open(*parsed.location, Archive::Access::kWrite);
    if (!opened.archive) {
      err << "qib2-decode: " << Text(opened.error) << "\n";
      return 1;
    }
    const ArchiveStation station = ArchiveStationOf(parser);
    if (!station.warning.isEmpty()) err << "qib2-decode: " << Text(station.warning) << "\n";
    return Import(*opened.archive, parser.positionalArguments(), station.station, parser.isSet(QStringLiteral("summary")),
                  formats, out, err);
  }

  if (!parser.positionalArguments().isEmpty() || parser.isSet(options.station) || parser.isSet(QStringLiteral("summary"))) {
    return BadArguments(err, QStringLiteral("--export-csv takes no capture files, --station or --summary"));
  }
  FcpuRange range;
  for (const auto& [option, bound] : {std::pair{&options.from, &range.from}, std::pair{&options.to, &range.to}}) {
    if (!parser.isSet(*option)) continue;
    *bound = ParseFcpuDateTime(parser.value(*option));
    if (!*bound) {
      return BadArguments(
          err, QStringLiteral("--%1 takes an FCPU date-time in UTC such as 2013-03-10T14:22:05").arg(option->names().front()));
    }
  }
  Archive::Opened opened = Archive::Open(*parsed.location, Archive::Access::kRead);
  if (!opened.archive) {
    err << "qib2-decode: " << Text(opened.error) << "\n";
    return 1;
  }
  const ArchiveExport exported = ExportArchiveCsv(*opened.archive, range, parser.value(options.export_csv), formats);
  if (!exported.csv.written) {
    err << "qib2-decode: " << Text(NotWrittenText(exported.csv)) << "\n";
    return 1;
  }
  const std::string name = Text(opened.archive->Location().Display());
  out << name << ": " << exported.beacons << " beacons, CSV written to " << Text(exported.csv.path) << "\n";
  if (exported.damaged.empty()) return 0;
  err << "qib2-decode: " << name << ": " << Text(DamagedBeaconsText(exported.damaged)) << ": left out of the CSV\n";
  return 1;
}

}  // namespace qib2
