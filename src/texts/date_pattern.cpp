#include "texts/date_pattern.h"

namespace qib2 {
namespace {

constexpr QStringView kFieldLetters = u"dMyhHmszt";

bool IsAmPm(QChar c) { return c == u'a' || c == u'A'; }

void AddLiteral(std::vector<PatternToken>& tokens, QStringView text, bool quoted = false) {
  if (!quoted && !tokens.empty() && tokens.back().kind == PatternToken::Kind::kLiteral && !tokens.back().quoted) {
    tokens.back().text += text;
  } else {
    tokens.push_back({PatternToken::Kind::kLiteral, quoted, text.toString()});
  }
}

}  // namespace

std::vector<PatternToken> TokenizeDatePattern(QStringView pattern) {
  std::vector<PatternToken> tokens;
  const qsizetype n = pattern.size();
  qsizetype i = 0;
  while (i < n) {
    const QChar c = pattern.at(i);
    if (c == u'\'') {
      ++i;
      if (i < n && pattern.at(i) == u'\'') {  // '' outside quoted text
        AddLiteral(tokens, u"'");
        ++i;
        continue;
      }
      QString quoted;
      while (i < n) {
        if (pattern.at(i) != u'\'') {
          quoted += pattern.at(i++);
        } else if (i + 1 < n && pattern.at(i + 1) == u'\'') {  // '' inside quoted text
          quoted += u'\'';
          i += 2;
        } else {
          break;
        }
      }
      ++i;  // the closing quote; a quote left open runs to the end
      if (!quoted.isEmpty()) AddLiteral(tokens, quoted, true);
      continue;
    }
    if (IsAmPm(c)) {
      const bool pair = i + 1 < n && (pattern.at(i + 1) == u'p' || pattern.at(i + 1) == u'P');
      tokens.push_back({PatternToken::Kind::kField, false, pattern.mid(i, pair ? 2 : 1).toString()});
      i += pair ? 2 : 1;
      continue;
    }
    if (!kFieldLetters.contains(c)) {
      AddLiteral(tokens, pattern.mid(i, 1));
      ++i;
      continue;
    }
    qsizetype run = 1;
    while (i + run < n && pattern.at(i + run) == c) ++run;
    tokens.push_back({PatternToken::Kind::kField, false, pattern.mid(i, run).toString()});
    i += run;
  }
  return tokens;
}

QString JoinDatePattern(const std::vector<PatternToken>& tokens) {
  QString out;
  for (const PatternToken& token : tokens) {
    if (token.kind == PatternToken::Kind::kField) {
      out += token.text;
      continue;
    }
    QString escaped = token.text;
    escaped.replace(u'\'', QStringLiteral("''"));
    out += token.quoted ? u'\'' + escaped + u'\'' : escaped;
  }
  return out;
}

QString WidenYear(const QString& date_pattern) {
  std::vector<PatternToken> tokens = TokenizeDatePattern(date_pattern);
  for (PatternToken& token : tokens) {
    if (token.IsField(u'y') && (token.text.size() == 2 || token.text.size() == 3)) token.text = QStringLiteral("yyyy");
  }
  return JoinDatePattern(tokens);
}

QString DropTimeZone(const QString& time_pattern) {
  std::vector<PatternToken> tokens = TokenizeDatePattern(time_pattern);
  std::erase_if(tokens, [](const PatternToken& token) { return token.IsField(u't'); });
  // What framed the zone goes with it ("H:mm:ss (t)"), and the blanks around it fold.
  return JoinDatePattern(tokens).replace(QStringLiteral("()"), QString()).simplified();
}

}  // namespace qib2
