#include "ui/import_summary.h"

#include <QFileInfo>
#include <QStringList>

#include "files/outcome_text.h"
#include "load/open_capture.h"

namespace qib2::ui {
namespace {

// Names go into one multi-argument arg(): a name with "%2" in it stays as it is.
QString CaptureLine(const ImportedCapture& capture, bool& clean) {
  const ImportResult& result = capture.result;
  const QString name = QFileInfo(capture.path).fileName();
  switch (result.load.status) {
    case LoadStatus::kOpenError:
      clean = false;
      return QStringLiteral("%1: not imported: Error # %2: %3")
          .arg(name, QString::number(result.load.error.number), result.load.error.description);
    case LoadStatus::kStopped:
      clean = false;
      return QStringLiteral("%1: stopped after %2 new beacons; import it again to complete it")
          .arg(name, QString::number(result.new_beacons));
    case LoadStatus::kDone: break;
  }
  QString line;
  if (result.already_imported) {
    line = QStringLiteral("%1: imported before (%2): nothing added")
               .arg(name, result.imported_at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
  } else {
    line = QStringLiteral("%1: %2 beacons: %3 new, %4 repeats")
               .arg(name, QString::number(result.load.tally.beacons), QString::number(result.new_beacons),
                    QString::number(result.repeats));
  }
  if (!result.archive_error.isEmpty()) {
    clean = false;
    line += QStringLiteral("; the archive took no more: ") + result.archive_error;
  }
  if (!result.load.read_warning.isEmpty()) {
    clean = false;
    line += QStringLiteral("; read only in part: ") + result.load.read_warning;
  }
  if (!result.load.csv.written && !result.load.csv.path.isEmpty()) {
    clean = false;
    line += QStringLiteral("; ") + NotWrittenText(result.load.csv);
  }
  return line;
}

}  // namespace

ImportSummary SummarizeImport(const QString& archive_name, const std::vector<ImportedCapture>& captures, qsizetype chosen) {
  ImportSummary summary;
  std::int64_t new_beacons = 0;
  std::int64_t repeats = 0;
  QStringList lines;
  for (const ImportedCapture& capture : captures) {
    lines << CaptureLine(capture, summary.clean);
    new_beacons += capture.result.new_beacons;
    repeats += capture.result.repeats;
  }
  const auto tried = static_cast<qsizetype>(captures.size());
  const bool stopped = tried < chosen || (!captures.empty() && captures.back().result.load.status == LoadStatus::kStopped);
  if (stopped) summary.clean = false;
  summary.text = stopped ? QStringLiteral("Import stopped at capture %1 of %2").arg(tried).arg(chosen)
                         : QStringLiteral("%1 %2 imported")
                               .arg(chosen)
                               .arg(chosen == 1 ? QStringLiteral("capture") : QStringLiteral("captures"));
  summary.text += QStringLiteral(" into %1: %2 new beacons, %3 repeats.")
                      .arg(archive_name, QString::number(new_beacons), QString::number(repeats));
  summary.details = lines.join(QLatin1Char('\n'));
  return summary;
}

}  // namespace qib2::ui
