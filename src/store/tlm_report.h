#pragma once
// The TLM report: a plain-text copy of what the window shows for one beacon, two channels a line.

#include <QString>
#include <array>
#include <string>
#include <string_view>

#include "store/beacon_record.h"
#include "store/output_file.h"
#include "telemetry/display_text.h"

namespace qib2 {

// Caption labels, value boxes and unit labels of indices 0..149, as the window holds them.
struct WindowTexts {
  RecordTexts captions;
  RecordTexts values;
  RecordTexts units;
};

// The captions and units every window shows, with empty value boxes.
WindowTexts ChannelLabels();
// What the window shows after ShowRecord of `record`.
WindowTexts ShownRecord(const BeaconRecord& record, const TextFormats& formats);

// `text` followed by blanks up to `width` characters; a longer text is never cut.
std::string PadRight(std::string_view text, int width);

// The whole report, lines ended by CR LF.
std::string ReportText(const WindowTexts& window);

// Writes the report beside the capture (base name + ".tlm"), replacing an earlier one only when
// the new one is complete.
WriteOutcome WriteReport(const QString& capture_path, const WindowTexts& window);

// Writes `bytes` to `path` through a temporary file renamed over the old one when complete.
WriteOutcome WriteWholeFile(const QString& path, std::string_view bytes);

}  // namespace qib2
