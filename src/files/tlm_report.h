#pragma once
// The TLM report: a plain-text copy of what the window shows for one beacon, two channels a line.

#include <QString>
#include <string>
#include <string_view>

#include "files/atomic_file.h"
#include "texts/window_texts.h"

namespace qib2 {

// `text` followed by blanks up to `width` characters; a longer text is never cut.
std::string PadRight(std::string_view text, int width);

// The whole report, lines ended by CR LF.
std::string ReportText(const WindowTexts& window);

// Writes the report beside the capture (base name + ".tlm"), replacing an earlier one only when
// the new one is complete.
WriteOutcome WriteReport(const QString& capture_path, const WindowTexts& window);

}  // namespace qib2
