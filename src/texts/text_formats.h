#pragma once
// The texts of a beacon's channels as the user sees them, in the user's locale. The window's
// value boxes, the CSV file and the TLM report all take their texts from here.
//
// Date and time: the locale's short date with a four-digit year, one blank, the locale's long
// time without its time-zone part; the date alone at exactly 00:00:00. "0.00": the value written
// with 15 significant digits, that decimal rounded half away from zero to two places, the
// locale's decimal separator, no grouping, never "-0.00". Digits are always 0-9.

#include <QLocale>
#include <array>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "beacon/beacon_record.h"
#include "beacon/time_conv.h"

namespace qib2 {

// Texts of one record indexed by channel 0..149; 0 and 149 carry no channel and stay empty.
using RecordTexts = std::array<std::string, kChannelCount + 2>;

// Immutable once built, so several threads may format with one instance.
class TextFormats {
 public:
  explicit TextFormats(const QLocale& locale = QLocale::system());

  void AppendDateTime(std::string& out, const std::optional<CivilDateTime>& t) const;
  std::string DateTimeText(std::int32_t fcpu_time) const;
  void AppendFixed2(std::string& out, double value) const;
  std::string Fixed2(double value) const;

  // The date text of the day last written. Beacons come seconds apart, so a long run of them
  // shares one date; each thread that writes texts keeps its own memo.
  struct DateMemo {
    std::int64_t day = std::numeric_limits<std::int64_t>::min();
    CivilDateTime date;
    std::string text;
  };
  // The date-time text of an FCPU count written at `out`, which has room for MaxDateTimeBytes().
  char* WriteDateTime(char* out, std::int32_t fcpu_time, DateMemo& memo) const;
  std::size_t MaxDateTimeBytes() const { return max_date_time_bytes_; }
  // The "0.00" text written at `out`, which has room for MaxFixed2Bytes().
  char* WriteFixed2(char* out, double value) const;
  std::size_t MaxFixed2Bytes() const;

  // Channel k = 1..148 of `record` as its value box shows it.
  std::string ChannelText(const BeaconRecord& record, int k) const;
  RecordTexts Texts(const BeaconRecord& record) const;

  const std::string& DecimalSeparator() const { return decimal_separator_; }

 private:
  struct Token {
    // Date fields first, then from kHour12 on the fields of the time of day.
    enum Kind : std::uint8_t {
      kLiteral,
      kDay,
      kDay2,
      kDayNameShort,
      kDayNameLong,
      kMonth,
      kMonth2,
      kMonthNameShort,
      kMonthNameLong,
      kYear2,
      kYear4,
      kHour12,
      kHour12_2,
      kHour24,
      kHour24_2,
      kMinute,
      kMinute2,
      kSecond,
      kSecond2,
      kMilli1,
      kMilli3,
      kAmPmUpper,
      kAmPmLower,
      kAmPmAsIs,
    } kind;
    std::string literal;
  };
  static std::vector<Token> Compile(const QString& pattern);
  char* WriteTokens(char* out, const std::vector<Token>& tokens, const CivilDateTime& t) const;
  std::size_t MaxTokensBytes(const std::vector<Token>& tokens) const;

  std::vector<Token> date_tokens_;
  std::vector<Token> time_tokens_;
  std::array<std::string, 13> month_short_, month_long_;
  std::array<std::string, 8> day_short_, day_long_;
  std::array<std::string, 2> am_pm_, am_pm_upper_, am_pm_lower_;
  std::string decimal_separator_;
  std::size_t max_date_time_bytes_ = 0;
  bool date_needs_time_ = false;  // a date pattern with a time field cannot be kept per day
};

}  // namespace qib2
