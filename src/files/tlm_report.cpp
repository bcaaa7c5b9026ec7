#include "files/tlm_report.h"

#include "files/output_name.h"

namespace qib2 {
namespace {

constexpr char kLineEnd[] = "\r\n";
constexpr std::string_view kTitle = "QIB-2 Telemetry Decoder";
constexpr std::string_view kCredit = "by QZ0QZ";
constexpr std::string_view kSatelliteTime = "Satellite Time: ";

// Characters, not bytes: a month name in the user's language may hold letters beyond ASCII.
int CharCount(std::string_view utf8) {
  int count = 0;
  for (const char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

}  // namespace

std::string PadRight(std::string_view text, int width) {
  std::string out(text);
  const int count = CharCount(text);
  if (count < width) out.append(static_cast<std::size_t>(width - count), ' ');
  return out;
}

std::string ReportText(const WindowTexts& window) {
  std::string out;
  out.append(kTitle).append("   ").append(kCredit).append(kLineEnd);
  out.append(51, '=').append(kLineEnd);
  // The label has always stood alone: reports already on disk hold no value here.
  out.append(kSatelliteTime).append(kLineEnd);
  out.append(kLineEnd);
  for (std::size_t i = 0; i <= 146; i += 2) {
    out += PadRight(window.captions[i], 32);
    out += PadRight(window.values[i], 10);
    out += PadRight(window.units[i], 10);
    out += " |  ";
    out += PadRight(window.captions[i + 1], 32);
    out += PadRight(window.values[i + 1], 10);
    out += PadRight(window.units[i + 1], 8);
    out += kLineEnd;
  }
  return out;
}

WriteOutcome WriteReport(const QString& capture_path, const WindowTexts& window) {
  const QString path = OutputPath(capture_path, u".tlm");
  if (WouldReplaceCapture(path, capture_path)) {
    return {false, path, QStringLiteral("the report would replace the capture file itself")};
  }
  return WriteWholeFile(path, ReportText(window));
}

}  // namespace qib2
