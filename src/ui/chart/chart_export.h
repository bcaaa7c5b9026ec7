#pragma once
// What the chart writes on request: a picture of itself (PNG, or SVG when the name ends in
// ".svg") and the charted values of the visible range as CSV. Every file goes through a
// temporary file renamed over the old one when complete, like the program's other files.

#include <QSize>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "files/atomic_file.h"
#include "store/beacon_store.h"
#include "texts/text_formats.h"
#include "ui/chart/chart_sequence.h"

class QChart;
class QWidget;

namespace qib2::ui {

inline const QStringList kImageFilters = {QStringLiteral("PNG Image (*.png)"), QStringLiteral("SVG Drawing (*.svg)")};
inline const QStringList kCsvFilters = {QStringLiteral("CSV Files (*.csv)")};

// Returns the path to write, or an empty text when the user cancelled; the dialog opens on
// `suggested` (a folder and a file name). Tests put their own in place of the real dialog.
using SaveChooser =
    std::function<QString(QWidget* parent, const QString& title, const QStringList& filters, const QString& suggested)>;

// The real save dialog; a name typed without a suffix gets the chosen filter's.
QString ChooseSaveFile(QWidget* parent, const QString& title, const QStringList& filters, const QString& suggested);

// "<capture's base name>_<channel>.<suffix>" in `folder`, or in the capture's folder when
// `folder` is empty: "pass1_EPS_Battery_voltage.png". Every run of characters other than letters,
// digits, '.', '-' and '_' becomes one '_', so no name of a channel makes a path of its own.
QString SuggestedExportPath(const QString& capture, const QString& folder, const QString& channel, const QString& suffix);

// What `chart` shows, drawn to fill `pixels`: as SVG when `path` ends in ".svg" (any case), else
// as PNG of exactly that size.
WriteOutcome WriteChartImage(QChart& chart, QSize pixels, const QString& path);

// Header "Beacon;FCPU_Time;" and the caption label of each channel, then one line per position
// first..last of `sequence`: the beacon number, its FCPU date-time text and each channel by the
// pattern "0.00" (no value is an empty field). Every field is followed by ";", lines end with
// CR LF, as in the capture's CSV.
std::string ChartValuesCsv(const BeaconStore& store, const ChartSequence& sequence, std::int64_t first, std::int64_t last,
                           const std::vector<int>& channels, const TextFormats& formats);

}  // namespace qib2::ui
