#include "app/limits_command.h"

#include <QFile>
#include <charconv>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_export.h"
#include "archive/archive_integrity.h"
#include "beacon/channel_table.h"
#include "beacon/limit_summary.h"
#include "beacon/limits_file.h"
#include "files/atomic_file.h"
#include "files/output_name.h"
#include "files/small_file.h"

namespace qib2 {
namespace {

std::string Text(const QString& text) { return text.toStdString(); }

int BadArguments(std::ostream& err, const std::string& text) {
  err << "qib2-decode: " << text << " (see --help)\n";
  return 2;
}

}  // namespace

// A limits file is small; a file far beyond any is refused before it is read.
std::optional<LimitsTable> ReadLimitsFile(const QString& path, std::ostream& err) {
  constexpr qint64 kLargest = 1 << 20;
  const SmallFileRead file = ReadSmallFile(path, kLargest);
  if (!file.bytes) {
    err << "qib2-decode: limits file " << Text(path) << ": " << Text(file.refusal) << "\n";
    return std::nullopt;
  }
  const QByteArray& bytes = *file.bytes;
  LimitsParse parse = ParseLimits(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  if (parse.error_line != 0) {
    err << "qib2-decode: " << Text(path) << ":" << parse.error_line << ": " << parse.error << "\n";
    return std::nullopt;
  }
  return std::move(parse.limits);
}

namespace {

// A threshold as the limits file would write it: the shortest text that reads back the same.
std::string ThresholdText(double x, const TextFormats& formats) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, x);
  std::string text(buffer, result.ptr);
  if (const std::size_t dot = text.find('.'); dot != std::string::npos) text.replace(dot, 1, formats.DecimalSeparator());
  return text;
}

std::string ChannelName(int k) {
  const Channel& channel = ChannelAt(k);
  return std::string(channel.caption) + (channel.unit.empty() ? "" : " [" + std::string(channel.unit) + "]");
}

// One source's check: a capture's load or an archive's read.
struct CheckedSource {
  std::string name;
  std::int64_t beacons = 0;
  std::int64_t late = 0;
  std::vector<LimitViolation> violations;
  bool red = false;
};

CheckedSource Finished(std::string name, const LimitSummary& summary) {
  return {std::move(name), summary.Beacons(), summary.LateBeacons(), summary.Violations(), summary.RedCrossed()};
}

void Print(const CheckedSource& source, const TextFormats& formats, std::ostream& out) {
  out << source.name << ": limits: " << source.beacons << " beacons checked";
  if (source.late > 0) out << " (" << source.late << " late)";
  if (source.violations.empty()) {
    out << ", every channel within its limits\n";
    return;
  }
  out << ", " << source.violations.size() << (source.violations.size() == 1 ? " channel" : " channels") << " out of limits"
      << (source.red ? ", red limits crossed" : "") << "\n";
  for (const LimitViolation& v : source.violations) {
    const std::string unit(ChannelAt(v.channel).unit);
    out << source.name << ": channel " << v.channel << " " << ChannelName(v.channel) << ": " << (v.red ? "RED" : "yellow")
        << ", beacon " << v.first_beacon << " (" << formats.DateTimeText(v.first_fcpu_time) << ") to " << v.last_beacon << " ("
        << formats.DateTimeText(v.last_fcpu_time) << "), " << v.count << (v.count == 1 ? " beacon" : " beacons") << ", worst "
        << formats.Fixed2(v.worst_value) << (unit.empty() ? "" : " " + unit) << " (" << LimitStateName(v.worst.state) << " limit "
        << ThresholdText(v.worst.threshold, formats) << ")\n";
  }
}

// Quoted when it holds the separator, a quote or a line break (a capture's path may).
std::string CsvField(const std::string& text) {
  if (text.find_first_of(";\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted.push_back('"');
  return quoted;
}

// The report's lines, as the capture CSV writes its own: every field followed by ";", CR LF.
std::string ReportCsv(const std::vector<CheckedSource>& sources, const TextFormats& formats) {
  std::string csv =
      "Source;Channel;Caption;Unit;First beacon;First FCPU time;Last beacon;Last FCPU time;Beacons;Worst value;"
      "Worst state;Limit;Red;\r\n";
  for (const CheckedSource& source : sources) {
    for (const LimitViolation& v : source.violations) {
      const Channel& channel = ChannelAt(v.channel);
      for (const std::string& field :
           {source.name, std::to_string(v.channel), std::string(channel.caption), std::string(channel.unit),
            std::to_string(v.first_beacon), formats.DateTimeText(v.first_fcpu_time), std::to_string(v.last_beacon),
            formats.DateTimeText(v.last_fcpu_time), std::to_string(v.count), formats.Fixed2(v.worst_value),
            std::string(LimitStateName(v.worst.state)), ThresholdText(v.worst.threshold, formats),
            std::string(v.red ? "TRUE" : "FALSE")}) {
        csv += CsvField(field);
        csv += ';';
      }
      csv += "\r\n";
    }
  }
  return csv;
}

// Writes the report when asked for; false when it was asked for and not written.
bool WriteReport(const QString& path, const std::vector<CheckedSource>& sources, const TextFormats& formats, std::ostream& out,
                 std::ostream& err) {
  if (path.isEmpty()) return true;
  const WriteOutcome written = WriteWholeFile(path, ReportCsv(sources, formats));
  if (!written.written) {
    err << "qib2-decode: " << Text(written.path) << " not written: " << Text(written.error) << "\n";
    return false;
  }
  out << "limits report written to " << Text(written.path) << "\n";
  return true;
}

bool AnyRed(const std::vector<CheckedSource>& sources) {
  for (const CheckedSource& source : sources) {
    if (source.red) return true;
  }
  return false;
}

class CaptureLimits final : public CaptureCheck {
 public:
  CaptureLimits(LimitsTable limits, const TextFormats& formats) : limits_(std::move(limits)), formats_(formats) {}

  BeaconSink& Begin(const QString&) override {
    summary_ = std::make_unique<LimitSummary>(limits_);
    return *summary_;
  }
  void End(const QString& capture, std::ostream& out) override {
    checked_.push_back(Finished(Text(capture), *summary_));
    Print(checked_.back(), formats_, out);
  }
  const std::vector<CheckedSource>& Checked() const { return checked_; }

 private:
  LimitsTable limits_;
  const TextFormats& formats_;
  std::unique_ptr<LimitSummary> summary_;
  std::vector<CheckedSource> checked_;
};

// Where the report must not go: over a capture or the limits file it was made from.
std::optional<std::string> ReportRefusal(const QString& report, const QStringList& inputs) {
  for (const QString& input : inputs) {
    if (WouldReplaceCapture(report, input)) return "--limits-report " + Text(report) + " would overwrite " + Text(input);
  }
  return std::nullopt;
}

}  // namespace

LimitsOptions AddLimitsOptions(QCommandLineParser& parser) {
  LimitsOptions options{
      QCommandLineOption(QStringLiteral("limits"),
                         QStringLiteral("Check every beacon against the limits in <FILE> (see docs/limits.md) and "
                                        "print each channel out of limits; exit with 3 when a red limit was crossed. "
                                        "With --archive: check the archive's beacons (--from, --to) instead."),
                         QStringLiteral("FILE")),
      QCommandLineOption(QStringLiteral("limits-report"),
                         QStringLiteral("With --limits: also write what it prints as CSV to <OUT>."), QStringLiteral("OUT")),
  };
  parser.addOption(options.limits);
  parser.addOption(options.report);
  return options;
}

std::optional<int> RunArchiveLimits(const QCommandLineParser& parser, const LimitsOptions& options,
                                    const ArchiveOptions& archive_options, const TextFormats& formats, std::ostream& out,
                                    std::ostream& err) {
  if (!parser.isSet(options.limits)) {
    if (parser.isSet(options.report)) return BadArguments(err, "--limits-report goes with --limits");
    return std::nullopt;
  }
  // A reception checks its beacons as they arrive: its command takes --limits.
  if (parser.isSet(QStringLiteral("live")) || parser.isSet(QStringLiteral("audio")) ||
      parser.isSet(QStringLiteral("audio-file"))) {
    return std::nullopt;
  }
  if (!parser.isSet(archive_options.archive)) return std::nullopt;
  if (!parser.positionalArguments().isEmpty() || parser.isSet(archive_options.export_csv) ||
      parser.isSet(archive_options.station) || parser.isSet(QStringLiteral("summary")) || parser.isSet(QStringLiteral("tlm"))) {
    return BadArguments(err, "--archive with --limits takes no capture files, --export-csv, --station, --summary or --tlm");
  }
  const ParsedArchiveLocation parsed = ParseArchiveLocation(parser.value(archive_options.archive));
  if (!parsed.location) return BadArguments(err, "--archive: " + Text(parsed.error));
  FcpuRange range;
  for (const auto& [option, bound] : {std::pair{&archive_options.from, &range.from}, std::pair{&archive_options.to, &range.to}}) {
    if (!parser.isSet(*option)) continue;
    *bound = ParseFcpuDateTime(parser.value(*option));
    if (!*bound) {
      return BadArguments(err,
                          "--" + Text(option->names().front()) + " takes an FCPU date-time in UTC such as 2013-03-10T14:22:05");
    }
  }
  const QString report = parser.value(options.report);
  if (!report.isEmpty()) {
    if (const std::optional<std::string> refusal = ReportRefusal(report, {parser.value(options.limits)})) {
      return BadArguments(err, *refusal);
    }
  }
  std::optional<LimitsTable> limits = ReadLimitsFile(parser.value(options.limits), err);
  if (!limits) return 2;

  Archive::Opened opened = Archive::Open(*parsed.location, Archive::Access::kRead);
  if (!opened.archive) {
    err << "qib2-decode: " << Text(opened.error) << "\n";
    return 1;
  }
  const std::string name = Text(opened.archive->Location().Display());
  LimitSummary summary(std::move(*limits));
  const ArchiveRead read = ReadArchive(*opened.archive, range, summary);
  int exit_code = 0;
  if (!read.error.isEmpty()) {
    err << "qib2-decode: " << name << ": reading stopped early: " << Text(read.error) << "\n";
    exit_code = 1;
  }
  if (!read.damaged.empty()) {
    err << "qib2-decode: " << name << ": " << Text(DamagedBeaconsText(read.damaged)) << ": left out of the check\n";
    exit_code = 1;
  }
  const std::vector<CheckedSource> checked{Finished(name, summary)};
  Print(checked.front(), formats, out);
  if (!WriteReport(report, checked, formats, out, err)) exit_code = 1;
  out << std::flush;
  if (exit_code == 0 && AnyRed(checked)) return kExitRedLimit;
  return exit_code;
}

int RunBatchWithLimits(BatchRequest request, const QString& limits_path, const QString& report_path, const TextFormats& formats,
                       std::ostream& out, std::ostream& err) {
  if (!report_path.isEmpty()) {
    if (const std::optional<std::string> refusal = ReportRefusal(report_path, request.captures + QStringList{limits_path})) {
      return BadArguments(err, *refusal);
    }
  }
  std::optional<LimitsTable> limits = ReadLimitsFile(limits_path, err);
  if (!limits) return 2;
  CaptureLimits check(std::move(*limits), formats);
  request.check = &check;
  int exit_code = RunBatch(request, formats, out, err);
  if (!WriteReport(report_path, check.Checked(), formats, out, err)) exit_code = 1;
  out << std::flush;
  if (exit_code == 0 && AnyRed(check.Checked())) return kExitRedLimit;
  return exit_code;
}

}  // namespace qib2
