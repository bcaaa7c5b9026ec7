#include "texts/text_formats.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "texts/date_pattern.h"
#include "texts/fixed2.h"

namespace qib2 {
namespace {

std::string Utf8(const QString& text) { return text.toStdString(); }

// Writes `value` with at least `min_digits` digits after its sign. Calendar fields are one or two
// digits, so those skip std::to_chars.
char* WriteInt(char* out, int value, int min_digits = 1) {
  if (value >= 0 && value < 100) {
    if (value >= 10 || min_digits >= 2) {
      for (int n = 2; n < min_digits; ++n) *out++ = '0';
      *out++ = static_cast<char>('0' + value / 10);
    } else {
      for (int n = 1; n < min_digits; ++n) *out++ = '0';
    }
    *out++ = static_cast<char>('0' + value % 10);
    return out;
  }
  char buf[16];
  const auto res = std::to_chars(buf, buf + sizeof buf, value < 0 ? -static_cast<long long>(value) : value);
  if (value < 0) *out++ = '-';
  for (int n = static_cast<int>(res.ptr - buf); n < min_digits; ++n) *out++ = '0';
  std::memcpy(out, buf, static_cast<std::size_t>(res.ptr - buf));
  return out + (res.ptr - buf);
}

char* WriteText(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

template <std::size_t N>
std::size_t Longest(const std::array<std::string, N>& texts) {
  std::size_t longest = 0;
  for (const std::string& text : texts) longest = std::max(longest, text.size());
  return longest;
}

}  // namespace

std::vector<TextFormats::Token> TextFormats::Compile(const QString& pattern) {
  const std::vector<PatternToken> pieces = TokenizeDatePattern(pattern);
  std::vector<Token> tokens;
  auto literal = [&](const QString& text) {
    if (!tokens.empty() && tokens.back().kind == Token::kLiteral) {
      tokens.back().literal += Utf8(text);
    } else {
      tokens.push_back({Token::kLiteral, Utf8(text)});
    }
  };
  auto add = [&](Token::Kind kind) { tokens.push_back({kind, {}}); };
  const bool twelve_hour =
      std::any_of(pieces.begin(), pieces.end(), [](const PatternToken& p) { return p.IsField(u'a') || p.IsField(u'A'); });

  for (const PatternToken& piece : pieces) {
    if (piece.kind == PatternToken::Kind::kLiteral) {
      literal(piece.text);
      continue;
    }
    const char16_t c = piece.text.at(0).unicode();
    if (c == u'a' || c == u'A') {
      // "AP" and "A" upper case, "ap" and "a" lower case, "Ap" and "aP" as the locale writes it.
      if (piece.text.size() == 1)
        add(c == u'A' ? Token::kAmPmUpper : Token::kAmPmLower);
      else if (piece.text == u"AP")
        add(Token::kAmPmUpper);
      else if (piece.text == u"ap")
        add(Token::kAmPmLower);
      else
        add(Token::kAmPmAsIs);
      continue;
    }
    // A run longer than the letter's longest form goes on with the next token.
    qsizetype run = piece.text.size();
    auto take = [&](qsizetype max) {
      const qsizetype used = run < max ? run : max;
      run -= used;
      return used;
    };
    while (run > 0) {
      switch (c) {
        case u'd': {
          static constexpr Token::Kind kinds[] = {Token::kDay, Token::kDay2, Token::kDayNameShort, Token::kDayNameLong};
          add(kinds[take(4) - 1]);
          break;
        }
        case u'M': {
          static constexpr Token::Kind kinds[] = {Token::kMonth, Token::kMonth2, Token::kMonthNameShort, Token::kMonthNameLong};
          add(kinds[take(4) - 1]);
          break;
        }
        case u'y':
          if (run >= 4)
            add((take(4), Token::kYear4));
          else if (run >= 2)
            add((take(2), Token::kYear2));
          else
            literal(QString(take(1), QChar(c)));
          break;
        case u'h':
          add(take(2) == 2 ? (twelve_hour ? Token::kHour12_2 : Token::kHour24_2)
                           : (twelve_hour ? Token::kHour12 : Token::kHour24));
          break;
        case u'H': add(take(2) == 2 ? Token::kHour24_2 : Token::kHour24); break;
        case u'm': add(take(2) == 2 ? Token::kMinute2 : Token::kMinute); break;
        case u's': add(take(2) == 2 ? Token::kSecond2 : Token::kSecond); break;
        case u'z': add(take(3) == 3 ? Token::kMilli3 : Token::kMilli1); break;
        default: literal(QString(take(run), QChar(c))); break;  // a zone left in a date pattern
      }
    }
  }
  return tokens;
}

TextFormats::TextFormats(const QLocale& locale) {
  date_tokens_ = Compile(WidenYear(locale.dateFormat(QLocale::ShortFormat)));
  time_tokens_ = Compile(DropTimeZone(locale.timeFormat(QLocale::LongFormat)));
  for (int m = 1; m <= 12; ++m) {
    month_short_[static_cast<std::size_t>(m)] = Utf8(locale.monthName(m, QLocale::ShortFormat));
    month_long_[static_cast<std::size_t>(m)] = Utf8(locale.monthName(m, QLocale::LongFormat));
  }
  for (int d = 1; d <= 7; ++d) {
    day_short_[static_cast<std::size_t>(d)] = Utf8(locale.dayName(d, QLocale::ShortFormat));
    day_long_[static_cast<std::size_t>(d)] = Utf8(locale.dayName(d, QLocale::LongFormat));
  }
  am_pm_ = {Utf8(locale.amText()), Utf8(locale.pmText())};
  am_pm_upper_ = {Utf8(locale.amText().toUpper()), Utf8(locale.pmText().toUpper())};
  am_pm_lower_ = {Utf8(locale.amText().toLower()), Utf8(locale.pmText().toLower())};
  decimal_separator_ = Utf8(locale.decimalPoint());
  max_date_time_bytes_ = MaxTokensBytes(date_tokens_) + 1 + MaxTokensBytes(time_tokens_);
  // The kinds from kHour12 on are fields of the time of day.
  date_needs_time_ =
      std::any_of(date_tokens_.begin(), date_tokens_.end(), [](const Token& token) { return token.kind >= Token::kHour12; });
}

char* TextFormats::WriteTokens(char* out, const std::vector<Token>& tokens, const CivilDateTime& t) const {
  const int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
  for (const Token& token : tokens) {
    switch (token.kind) {
      case Token::kLiteral: out = WriteText(out, token.literal); break;
      case Token::kDay: out = WriteInt(out, t.day); break;
      case Token::kDay2: out = WriteInt(out, t.day, 2); break;
      case Token::kDayNameShort: out = WriteText(out, day_short_[static_cast<std::size_t>(t.day_of_week)]); break;
      case Token::kDayNameLong: out = WriteText(out, day_long_[static_cast<std::size_t>(t.day_of_week)]); break;
      case Token::kMonth: out = WriteInt(out, t.month); break;
      case Token::kMonth2: out = WriteInt(out, t.month, 2); break;
      case Token::kMonthNameShort: out = WriteText(out, month_short_[static_cast<std::size_t>(t.month)]); break;
      case Token::kMonthNameLong: out = WriteText(out, month_long_[static_cast<std::size_t>(t.month)]); break;
      case Token::kYear2: out = WriteInt(out, t.year % 100, 2); break;
      case Token::kYear4: out = WriteInt(out, t.year, 4); break;
      case Token::kHour12: out = WriteInt(out, hour12); break;
      case Token::kHour12_2: out = WriteInt(out, hour12, 2); break;
      case Token::kHour24: out = WriteInt(out, t.hour); break;
      case Token::kHour24_2: out = WriteInt(out, t.hour, 2); break;
      case Token::kMinute: out = WriteInt(out, t.minute); break;
      case Token::kMinute2: out = WriteInt(out, t.minute, 2); break;
      case Token::kSecond: out = WriteInt(out, t.second); break;
      case Token::kSecond2: out = WriteInt(out, t.second, 2); break;
      case Token::kMilli1: *out++ = '0'; break;
      case Token::kMilli3: out = WriteText(out, "000"); break;
      case Token::kAmPmUpper: out = WriteText(out, am_pm_upper_[t.hour < 12 ? 0 : 1]); break;
      case Token::kAmPmLower: out = WriteText(out, am_pm_lower_[t.hour < 12 ? 0 : 1]); break;
      case Token::kAmPmAsIs: out = WriteText(out, am_pm_[t.hour < 12 ? 0 : 1]); break;
    }
  }
  return out;
}

std::size_t TextFormats::MaxTokensBytes(const std::vector<Token>& tokens) const {
  std::size_t total = 0;
  for (const Token& token : tokens) {
    switch (token.kind) {
      case Token::kLiteral: total += token.literal.size(); break;
      case Token::kDayNameShort: total += Longest(day_short_); break;
      case Token::kDayNameLong: total += Longest(day_long_); break;
      case Token::kMonthNameShort: total += Longest(month_short_); break;
      case Token::kMonthNameLong: total += Longest(month_long_); break;
      case Token::kAmPmUpper: total += Longest(am_pm_upper_); break;
      case Token::kAmPmLower: total += Longest(am_pm_lower_); break;
      case Token::kAmPmAsIs: total += Longest(am_pm_); break;
      default: total += 12; break;  // a number: a sign and its digits, with room to spare
    }
  }
  return total;
}

void TextFormats::AppendDateTime(std::string& out, const std::optional<CivilDateTime>& t) const {
  if (!t) return;
  const std::size_t start = out.size();
  out.resize(start + max_date_time_bytes_);
  char* end = WriteTokens(out.data() + start, date_tokens_, *t);
  if (t->hour != 0 || t->minute != 0 || t->second != 0) {
    *end++ = ' ';
    end = WriteTokens(end, time_tokens_, *t);
  }
  out.resize(static_cast<std::size_t>(end - out.data()));
}

char* TextFormats::WriteDateTime(char* out, std::int32_t fcpu_time, DateMemo& memo) const {
  // Every 32-bit count lies inside the calendar's range.
  std::int64_t day = fcpu_time / 86400;
  int second_of_day = static_cast<int>(fcpu_time - day * 86400);
  if (second_of_day < 0) {
    second_of_day += 86400;
    --day;
  }
  if (date_needs_time_) {
    const auto t = UnixToDate(fcpu_time);
    if (!t) return out;
    char* end = WriteTokens(out, date_tokens_, *t);
    if (second_of_day == 0) return end;
    *end++ = ' ';
    return WriteTokens(end, time_tokens_, *t);
  }
  if (day != memo.day) {
    const auto midnight = UnixToDate(static_cast<double>(day * 86400));
    if (!midnight) return out;
    memo.day = day;
    memo.date = *midnight;
    memo.text.resize(max_date_time_bytes_);
    memo.text.resize(static_cast<std::size_t>(WriteTokens(memo.text.data(), date_tokens_, memo.date) - memo.text.data()));
  }
  out = WriteText(out, memo.text);
  if (second_of_day == 0) return out;
  *out++ = ' ';
  CivilDateTime t = memo.date;
  t.hour = second_of_day / 3600;
  t.minute = second_of_day / 60 % 60;
  t.second = second_of_day % 60;
  return WriteTokens(out, time_tokens_, t);
}

std::string TextFormats::DateTimeText(std::int32_t fcpu_time) const {
  std::string out;
  AppendDateTime(out, UnixToDate(fcpu_time));
  return out;
}

std::size_t TextFormats::MaxFixed2Bytes() const { return kFixed2MaxDigits + decimal_separator_.size(); }

char* TextFormats::WriteFixed2(char* out, double value) const { return qib2::WriteFixed2(out, value, decimal_separator_); }

void TextFormats::AppendFixed2(std::string& out, double value) const {
  const std::size_t start = out.size();
  out.resize(start + MaxFixed2Bytes());
  out.resize(static_cast<std::size_t>(WriteFixed2(out.data() + start, value) - out.data()));
}

std::string TextFormats::Fixed2(double value) const {
  std::string out;
  AppendFixed2(out, value);
  return out;
}

namespace {

std::string WholeText(double value) {
  if (!HasValue(value)) return {};
  const double rounded = std::nearbyint(value);  // half to even
  if (rounded == 0) return "0";
  char buf[400];
  if (std::fabs(rounded) < 9.2e18) {
    const auto res = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(rounded));
    return std::string(buf, res.ptr);
  }
  const auto res = std::to_chars(buf, buf + sizeof buf, rounded, std::chars_format::fixed, 0);
  return std::string(buf, res.ptr);
}

}  // namespace

std::string TextFormats::ChannelText(const BeaconRecord& record, int k) const {
  const Channel& channel = ChannelAt(k);
  switch (channel.display) {
    case DisplayKind::kDateTime: return DateTimeText(record.FcpuTime);
    case DisplayKind::kDayTime: return SecondsToDayTime(record.PtbTime);
    case DisplayKind::kInteger: return std::to_string(record.ResetCount);
    case DisplayKind::kWhole: return WholeText(record.Value(k));
    case DisplayKind::kFlag:
      if (!HasValue(record.Value(k))) return {};
      return std::nearbyint(record.Value(k)) == 1 ? "TRUE" : "FALSE";
    case DisplayKind::kFixed2: return Fixed2(record.Value(k));
  }
  return {};
}

RecordTexts TextFormats::Texts(const BeaconRecord& record) const {
  RecordTexts texts;
  for (int k = 1; k <= kChannelCount; ++k) texts[static_cast<std::size_t>(k)] = ChannelText(record, k);
  return texts;
}

}  // namespace qib2
