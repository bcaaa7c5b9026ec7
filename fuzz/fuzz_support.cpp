/*
 * Holds display texts to their rules and aborts the run when one is broken. CheckRecordTexts walks
 * the channels, passes each text through IsValidUtf8 and then picks a rule by the channel's
 * display kind; the helpers in the unnamed namespace check the text's shape or parse it back to
 * compare it with the stored value. A broken rule goes through Require to Fail, which does not
 * return, so code after a Require may rely on its condition. The only lasting state is the list of
 * locales, built on first use.
 */
#include "fuzz_support.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "beacon/channel_table.h"
#include "beacon/time_conv.h"

namespace qib2::fuzz {
namespace {

// Accepts ASCII digits only and rejects an empty string, so a missing number or a locale's own
// digits break the rule.
bool IsDigits(std::string_view s) {
  if (s.empty()) return false;
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Strips one minus at most: "--5" becomes "-5", which IsDigits then rejects.
std::string_view WithoutMinus(std::string_view s) { return s.starts_with('-') ? s.substr(1) : s; }

// "12d 03:04:05", the days possibly negative.
bool IsDayTime(std::string_view s) {
  const std::size_t d = s.find("d ");
  if (d == std::string_view::npos || !IsDigits(WithoutMinus(s.substr(0, d)))) return false;
  const std::string_view time = s.substr(d + 2);
  return time.size() == 8 && IsDigits(time.substr(0, 2)) && time[2] == ':' && IsDigits(time.substr(3, 2)) && time[5] == ':' &&
         IsDigits(time.substr(6, 2));
}

void CheckWhole(std::string_view text, double value, int k) {
  const auto where = [&] { return "channel " + std::to_string(k) + " text '" + std::string(text) + "'"; };
  Require(text.empty() == !HasValue(value), "a whole-number text is empty exactly when the value is missing", where);
  if (text.empty()) return;
  Require(IsDigits(WithoutMinus(text)), "a whole-number text holds digits only", where);
  // A value such as -0.3 rounds to negative zero, and the comparison below would not notice, since
  // 0 equals -0.0.
  Require(text != "-0", "no negative zero", where);
  // In the default rounding mode halves go to the even neighbour, so 2.5 must read "2" and 3.5
  // must read "4".
  const double rounded = std::nearbyint(value);
  // Below 9e15, just under 2^53, a double holds every whole number exactly, so the parsed text can
  // be compared for equality. Larger values are checked for shape only.
  if (std::fabs(rounded) < 9e15) {
    long long parsed = 0;
    std::from_chars(text.data(), text.data() + text.size(), parsed);
    Require(static_cast<double>(parsed) == rounded, "a whole-number text is the rounded value", where);
  }
}

void CheckFixed2(std::string_view text, double value, int k, const std::string& separator) {
  const auto where = [&] { return "channel " + std::to_string(k) + " text '" + std::string(text) + "'"; };
  Require(text.empty() == !HasValue(value), "a 0.00 text is empty exactly when the value is missing", where);
  if (text.empty()) return;
  const std::size_t sep = text.rfind(separator);
  Require(sep != std::string_view::npos, "a 0.00 text has the locale's separator", where);
  const std::string_view whole = text.substr(0, sep);
  // The separator is skipped by its byte length, because outside ASCII it takes more than one
  // byte.
  const std::string_view hundredths = text.substr(sep + separator.size());
  Require(IsDigits(WithoutMinus(whole)) && hundredths.size() == 2 && IsDigits(hundredths),
          "a 0.00 text has digits, the separator and two digits", where);
  Require(text != "-0" + separator + "00", "no negative zero", where);
  // The number is rebuilt with a plain point, because strtod does not know the display locale's
  // separator.
  std::string plain(whole);
  plain += '.';
  plain += hundredths;
  const double parsed = std::strtod(plain.c_str(), nullptr);
  // Fifteen significant digits, then rounding to hundredths.
  const double tolerance = 0.005 + std::fabs(value) * 1e-14 + 1e-9;
  // The infinite case is the top of the range: 1.7976931348623157e308 cut to fifteen digits is
  // 1.79769313486232e308, which strtod reads as infinity.
  Require(std::fabs(parsed - value) <= tolerance || (std::isinf(parsed) && std::fabs(value) > 1e307),
          "a 0.00 text lies within half a hundredth of the value", where);
}

}  // namespace

[[noreturn]] void Fail(std::string_view rule, std::string_view detail) {
  std::fprintf(stderr, "\n*** rule broken: %.*s\n*** %.*s\n", static_cast<int>(rule.size()), rule.data(),
               static_cast<int>(detail.size()), detail.data());
  std::abort();
}

const std::vector<TextFormats>& AllFormats() {
  static const std::vector<TextFormats> formats = [] {
    std::vector<TextFormats> all;
    all.emplace_back(QLocale::c());
    all.emplace_back(QLocale(QLocale::German, QLocale::Germany));
    all.emplace_back(QLocale(QLocale::English, QLocale::UnitedStates));
    all.emplace_back(QLocale(QLocale::Arabic, QLocale::Egypt));
    return all;
  }();
  return formats;
}

// The returned views point into the given text, which must outlive them. An empty text gives no
// lines, and "a" CR LF CR LF gives "a" and an empty line.
std::vector<std::string_view> SplitCrLfLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find("\r\n");
    Require(end != std::string_view::npos, "every line ends with CR LF");
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 2);
  }
  return lines;
}

// Counts every byte that is not a continuation byte (10xxxxxx), so a two-byte letter counts once.
// A combining mark counts as a character of its own.
int CharCount(std::string_view utf8) {
  int count = 0;
  for (const char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

bool IsValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80                   ? 1
                               : lead >= 0xC2 && lead < 0xE0 ? 2
                               : lead >= 0xE0 && lead < 0xF0 ? 3
                               : lead >= 0xF0 && lead < 0xF5 ? 4
                                                             : 0;
    if (length == 0 || i + length > text.size()) return false;
    // The shift leaves the payload bits of the lead byte: for length 3 the mask is 0x0F, so E2 82
    // AC gives 2, then 0x82, then 0x20AC.
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t j = 1; j < length; ++j) {
      const auto next = static_cast<unsigned char>(text[i + j]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3F);
    }
    // No overlong forms, no surrogates, nothing past U+10FFFF.
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // The lead byte alone cannot rule these out: E0 80 80 decodes to 0, below the 0x800 a
    // three-byte form must reach, and F4 90 80 80 decodes to 0x110000.
    if (code < kSmallest[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return false;
    i += length;
  }
  return true;
}

void CheckRecordTexts(const BeaconRecord& record, const RecordTexts& texts, const TextFormats& formats) {
  Require(texts[0].empty() && texts[kChannelCount + 1].empty(), "the spare indices 0 and 149 stay empty");
  for (int k = 1; k <= kChannelCount; ++k) {
    const std::string& text = texts[static_cast<std::size_t>(k)];
    Require(IsValidUtf8(text), "display texts are valid UTF-8", [&] { return "channel " + std::to_string(k); });
    switch (ChannelAt(k).display) {
      case DisplayKind::kDateTime:
        Require(text.empty() == !UnixToDate(record.FcpuTime).has_value(),
                "the date-time text is empty exactly when the clock has no date", text);
        break;
      case DisplayKind::kDayTime: Require(IsDayTime(text), "the PTB clock reads <days>d hh:mm:ss", text); break;
      case DisplayKind::kInteger:
        Require(text == std::to_string(record.ResetCount), "the reset count is shown as stored", text);
        break;
      case DisplayKind::kWhole: CheckWhole(text, record.Value(k), k); break;
      case DisplayKind::kFlag:
        Require(HasValue(record.Value(k)) ? (text == "TRUE" || text == "FALSE") : text.empty(),
                "a flag reads TRUE or FALSE, or nothing when missing", text);
        break;
      case DisplayKind::kFixed2: CheckFixed2(text, record.Value(k), k, formats.DecimalSeparator()); break;
    }
  }
}

}  // namespace qib2::fuzz
