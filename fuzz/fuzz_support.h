#pragma once
// What the fuzz targets share: typed values read off the fuzzer's bytes, the locales every text
// is checked in, and the rules that every display text obeys. A broken rule aborts with a
// message, which libFuzzer records as a finding together with its input.

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "beacon/beacon_record.h"
#include "texts/text_formats.h"

namespace qib2::fuzz {

[[noreturn]] void Fail(std::string_view rule, std::string_view detail = {});
inline void Require(bool holds, std::string_view rule, std::string_view detail = {}) {
  if (!holds) Fail(rule, detail);
}
// What builds a rule's detail text on demand.
template <typename Detail>
concept DetailText = std::is_invocable_r_v<std::string, Detail>;

// The detail is built only when the rule breaks: the checks run millions of times.
template <DetailText Detail>
void Require(bool holds, std::string_view rule, Detail&& detail) {
  if (!holds) Fail(rule, detail());
}

template <typename T>
concept TriviallyCopyable = std::is_trivially_copyable_v<T>;

// Takes values from the front of the input; bytes past its end read as zero, so every input is
// a complete case and a short one simply means zeros.
class InputReader {
 public:
  explicit InputReader(std::span<const std::uint8_t> data) : data_(data) {}

  template <TriviallyCopyable T>
  T Take() {
    unsigned char raw[sizeof(T)] = {};
    const std::size_t n = data_.size() < sizeof(T) ? data_.size() : sizeof(T);
    if (n > 0) std::memcpy(raw, data_.data(), n);
    data_ = data_.subspan(n);
    T value;
    std::memcpy(&value, raw, sizeof(T));
    return value;
  }
  std::span<const std::uint8_t> Rest() const { return data_; }

 private:
  std::span<const std::uint8_t> data_;
};

// Locales that differ where the texts differ: decimal point or comma, 24 or 12 hours, month
// names and a decimal separator outside ASCII.
const std::vector<TextFormats>& AllFormats();

// Lines of a text in which every line, the last one too, ends with CR LF.
std::vector<std::string_view> SplitCrLfLines(std::string_view text);

// Characters of a UTF-8 text.
int CharCount(std::string_view utf8);
bool IsValidUtf8(std::string_view text);

// The display texts of a record obey their channel's display kind: an empty text only for a
// missing value, whole numbers without a separator, flags TRUE or FALSE, "0.00" within half a
// hundredth of the value.
void CheckRecordTexts(const BeaconRecord& record, const RecordTexts& texts, const TextFormats& formats);

}  // namespace qib2::fuzz
