#include "telemetry/display_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace qib2 {
namespace {

std::string Utf8(const QString& text) { return text.toStdString(); }

void AppendInt(std::string& out, long long value, int min_digits = 1) {
  char buf[32];
  const auto res = std::to_chars(buf, buf + sizeof buf, value < 0 ? -value : value);
  if (value < 0) out.push_back('-');
  for (int n = static_cast<int>(res.ptr - buf); n < min_digits; ++n) out.push_back('0');
  out.append(buf, res.ptr);
}

// Walks a pattern as Qt reads date-time formats: quoted text is literal, letters come in runs.
template <typename Visit>
void WalkPattern(const QString& pattern, Visit&& visit) {
  qsizetype i = 0;
  while (i < pattern.size()) {
    const QChar c = pattern.at(i);
    if (c == u'\'') {
      qsizetype j = i + 1;
      while (j < pattern.size() && pattern.at(j) != u'\'') ++j;
      visit(pattern.mid(i, j + 1 - i), true);
      i = j + 1;
      continue;
    }
    qsizetype j = i + 1;
    while (j < pattern.size() && pattern.at(j) == c) ++j;
    visit(pattern.mid(i, j - i), false);
    i = j;
  }
}

}  // namespace

QString WidenYear(const QString& date_pattern) {
  QString out;
  WalkPattern(date_pattern, [&](const QString& run, bool quoted) {
    if (!quoted && run.at(0) == u'y' && (run.size() == 2 || run.size() == 3)) {
      out += QStringLiteral("yyyy");
    } else {
      out += run;
    }
  });
  return out;
}

QString DropTimeZone(const QString& time_pattern) {
  QString out;
  WalkPattern(time_pattern, [&](const QString& run, bool quoted) {
    if (quoted || run.at(0) != u't') out += run;
  });
  out.replace(QStringLiteral("()"), QString());
  out = out.simplified();
  return out;
}

std::vector<TextFormats::Token> TextFormats::Compile(const QString& pattern) {
  std::vector<Token> tokens;
  auto literal = [&](const QString& text) {
    if (!tokens.empty() && tokens.back().kind == Token::kLiteral) {
      tokens.back().literal += Utf8(text);
    } else {
      tokens.push_back({Token::kLiteral, Utf8(text)});
    }
  };
  auto add = [&](Token::Kind kind) { tokens.push_back({kind, {}}); };
  bool twelve_hour = false;
  WalkPattern(pattern, [&](const QString& run, bool quoted) {
    if (!quoted && (run.at(0) == u'a' || run.at(0) == u'A')) twelve_hour = true;
  });

  const qsizetype n = pattern.size();
  qsizetype i = 0;
  while (i < n) {
    const char16_t c = pattern.at(i).unicode();
    if (c == u'\'') {
      qsizetype j = i + 1;
      while (j < n && pattern.at(j) != u'\'') ++j;
      literal(j == i + 1 ? QStringLiteral("'") : pattern.mid(i + 1, j - i - 1));
      i = j + 1;
      continue;
    }
    if (c == u'a' || c == u'A') {
      // "AP" and "A" upper case, "ap" and "a" lower case, "Ap" and "aP" as the locale writes it.
      const char16_t next = i + 1 < n ? pattern.at(i + 1).unicode() : u'\0';
      const bool pair = next == u'p' || next == u'P';
      if (!pair) add(c == u'A' ? Token::kAmPmUpper : Token::kAmPmLower);
      else if (c == u'A' && next == u'P') add(Token::kAmPmUpper);
      else if (c == u'a' && next == u'p') add(Token::kAmPmLower);
      else add(Token::kAmPmAsIs);
      i += pair ? 2 : 1;
      continue;
    }
    qsizetype run = 1;
    while (i + run < n && pattern.at(i + run).unicode() == c) ++run;
    // A run longer than the letter's longest form starts the next token.
    auto take = [&](qsizetype max) {
      const qsizetype used = run < max ? run : max;
      i += used;
      return used;
    };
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
        if (run >= 4) add((take(4), Token::kYear4));
        else if (run >= 2) add((take(2), Token::kYear2));
        else literal(QString(take(1), QChar(c)));
        break;
      case u'h':
        add(take(2) == 2 ? (twelve_hour ? Token::kHour12_2 : Token::kHour24_2)
                         : (twelve_hour ? Token::kHour12 : Token::kHour24));
        break;
      case u'H': add(take(2) == 2 ? Token::kHour24_2 : Token::kHour24); break;
      case u'm': add(take(2) == 2 ? Token::kMinute2 : Token::kMinute); break;
      case u's': add(take(2) == 2 ? Token::kSecond2 : Token::kSecond); break;
      case u'z': add(take(3) == 3 ? Token::kMilli3 : Token::kMilli1); break;
      default: literal(QString(QChar(c))); ++i; break;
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
}

void TextFormats::AppendTokens(std::string& out, const std::vector<Token>& tokens,
                               const CivilDateTime& t) const {
  const int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
  for (const Token& token : tokens) {
    switch (token.kind) {
      case Token::kLiteral: out += token.literal; break;
      case Token::kDay: AppendInt(out, t.day); break;
      case Token::kDay2: AppendInt(out, t.day, 2); break;
      case Token::kDayNameShort: out += day_short_[static_cast<std::size_t>(t.day_of_week)]; break;
      case Token::kDayNameLong: out += day_long_[static_cast<std::size_t>(t.day_of_week)]; break;
      case Token::kMonth: AppendInt(out, t.month); break;
      case Token::kMonth2: AppendInt(out, t.month, 2); break;
      case Token::kMonthNameShort: out += month_short_[static_cast<std::size_t>(t.month)]; break;
      case Token::kMonthNameLong: out += month_long_[static_cast<std::size_t>(t.month)]; break;
      case Token::kYear2: AppendInt(out, t.year % 100, 2); break;
      case Token::kYear4: AppendInt(out, t.year, 4); break;
      case Token::kHour12: AppendInt(out, hour12); break;
      case Token::kHour12_2: AppendInt(out, hour12, 2); break;
      case Token::kHour24: AppendInt(out, t.hour); break;
      case Token::kHour24_2: AppendInt(out, t.hour, 2); break;
      case Token::kMinute: AppendInt(out, t.minute); break;
      case Token::kMinute2: AppendInt(out, t.minute, 2); break;
      case Token::kSecond: AppendInt(out, t.second); break;
      case Token::kSecond2: AppendInt(out, t.second, 2); break;
      case Token::kMilli1: out += '0'; break;
      case Token::kMilli3: out += "000"; break;
      case Token::kAmPmUpper: out += am_pm_upper_[t.hour < 12 ? 0 : 1]; break;
      case Token::kAmPmLower: out += am_pm_lower_[t.hour < 12 ? 0 : 1]; break;
      case Token::kAmPmAsIs: out += am_pm_[t.hour < 12 ? 0 : 1]; break;
    }
  }
}

void TextFormats::AppendDateTime(std::string& out, const std::optional<CivilDateTime>& t) const {
  if (!t) return;
  AppendTokens(out, date_tokens_, *t);
  if (t->hour == 0 && t->minute == 0 && t->second == 0) return;
  out += ' ';
  AppendTokens(out, time_tokens_, *t);
}

std::string TextFormats::DateTimeText(std::int32_t fcpu_time) const {
  std::string out;
  AppendDateTime(out, UnixToDate(fcpu_time));
  return out;
}

void TextFormats::AppendFixed2(std::string& out, double value) const {
  if (!HasValue(value)) return;
  // The value as a decimal of 15 significant digits: d.dddddddddddddde±x.
  char sci[40];
  const auto res = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific, 14);
  const char* p = sci;
  const bool negative = *p == '-';
  if (negative) ++p;
  char digits[15];
  digits[0] = *p++;
  ++p;  // '.'
  std::memcpy(digits + 1, p, 14);
  p += 14 + 1;  // 'e'
  int exponent = 0;
  std::from_chars(p[0] == '+' ? p + 1 : p, res.ptr, exponent);

  // Keep the digits down to the hundredths; the next digit rounds half away from zero.
  const int kept = exponent + 3;  // digits of the 15 that stand before the third decimal
  std::string whole;              // the result times 100, as decimal digits
  if (kept <= 0) {
    whole = (kept == 0 && digits[0] >= '5') ? "1" : "0";
  } else if (kept >= 15) {
    whole.assign(digits, 15);
    whole.append(static_cast<std::size_t>(kept - 15), '0');
  } else {
    whole.assign(digits, static_cast<std::size_t>(kept));
    if (digits[kept] >= '5') {
      std::size_t i = whole.size();
      while (i > 0 && whole[i - 1] == '9') whole[--i] = '0';
      if (i == 0) whole.insert(whole.begin(), '1');
      else ++whole[i - 1];
    }
  }
  if (whole.size() < 3) whole.insert(0, 3 - whole.size(), '0');
  if (negative && whole.find_first_not_of('0') != std::string::npos) out += '-';
  out.append(whole, 0, whole.size() - 2);
  out += decimal_separator_;
  out.append(whole, whole.size() - 2, 2);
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
