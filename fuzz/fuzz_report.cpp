// The TLM report for any record, every field any bit pattern, in one of the checked locales
// (the input's first byte picks it): the head lines, 74 channel lines with the bar after the left
// half, and display texts that obey their channel's kind.

#include "fuzz_support.h"
#include "files/tlm_report.h"
#include "texts/window_texts.h"

// Reads the record field by field: byte 0 picks the locale, bytes 1 to 12 fill the three int32
// fields, then eight bytes go to each double. The doubles may therefore be NaN or infinite, and a
// short input leaves the remaining fields at zero.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qib2;
  using namespace qib2::fuzz;
  InputReader in({data, size});
  const auto& all_formats = AllFormats();
  // The remainder keeps the index inside the list: with four locales, byte 6 picks index 2. The
  // order in AllFormats thus decides which locale a saved input replays.
  const TextFormats& formats = all_formats[in.Take<std::uint8_t>() % all_formats.size()];
  BeaconRecord record;
  record.FcpuTime = in.Take<std::int32_t>();
  record.PtbTime = in.Take<std::int32_t>();
  record.ResetCount = in.Take<std::int32_t>();
  for (double& value : record.values) value = in.Take<double>();

  {
    const WindowTexts window = ShownRecord(record, formats);
    CheckRecordTexts(record, window.values, formats);
    const std::string report = ReportText(window);
    Require(IsValidUtf8(report), "the report is valid UTF-8");
    const std::vector<std::string_view> lines = SplitCrLfLines(report);
    Require(lines.size() == 4 + 74, "the report has four head lines and 74 channel lines");
    Require(lines[0].starts_with("QIB-2 Telemetry Decoder   "), "the title line comes first");
    Require(lines[1] == std::string(51, '='), "the title is underlined with 51 '='");
    Require(lines[2].starts_with("Satellite Time: "), "the third line is the satellite time line",
            [&] { return std::string(lines[2]); });
    Require(lines[3].empty(), "an empty line follows the head");
    // Line i pairs indices 2i and 2i + 1, so i = 0 shows the spare index 0, which must be blank,
    // beside channel 1.
    for (std::size_t i = 0; i < 74; ++i) {
      const std::string_view line = lines[4 + i];
      const std::size_t left = 2 * i;
      const auto where = [&] { return "line of channels " + std::to_string(left) + " and " + std::to_string(left + 1); };
      Require(CharCount(line) >= 106, "a channel line is at least 106 characters", where);
      Require(line.starts_with(left == 0 ? std::string(52, ' ') : window.captions[left]),
              "a channel line starts with its left caption", where);
      // The search includes the right caption, so a bar elsewhere in the line cannot pass for the
      // divider.
      const std::size_t bar = line.find(" |  " + window.captions[left + 1]);
      Require(bar != std::string_view::npos && CharCount(line.substr(0, bar)) >= 52, "the bar stands after the whole left half",
              where);
      // Sizes here are bytes, not characters, so a value with a multi-byte separator may miss the
      // exact check although it would fit. The columns are 52 for the left half, 4 for the divider
      // and 50 for the right half, 106 in all.
      const bool fits = window.values[left].size() <= 10 && window.values[left + 1].size() <= 10;
      if (fits) Require(CharCount(line.substr(0, bar)) == 52 && CharCount(line) == 106, "short values keep the columns", where);
    }
  }
  return 0;
}
