#pragma once
// Qt's date and time patterns ("dd.MM.yy", "h:mm:ss AP t"), read as Qt reads them: text in single
// quotes is literal, and two single quotes stand for one, inside quoted text or outside it; a
// letter that names a field comes in a run of the same letter; every other character is literal.

#include <QString>
#include <QStringView>
#include <cstdint>
#include <vector>

namespace qib2 {

struct PatternToken {
  enum class Kind : std::uint8_t { kLiteral, kField };
  Kind kind = Kind::kLiteral;
  bool quoted = false;  // a literal that stood in quotes
  // A literal's text without quotes, or a field's letters as written: a run of one letter
  // ("yyyy", "MMM"), or an am/pm marker ("AP", "ap", "Ap", "aP", "A", "a").
  QString text;
  bool IsField(QChar letter) const { return kind == Kind::kField && text.at(0) == letter; }
};

std::vector<PatternToken> TokenizeDatePattern(QStringView pattern);
// The tokens written back as a pattern that tokenizes to the same tokens.
QString JoinDatePattern(const std::vector<PatternToken>& tokens);

// Date pattern with a two-digit year widened to four digits; time pattern without its zone.
QString WidenYear(const QString& date_pattern);
QString DropTimeZone(const QString& time_pattern);

}  // namespace qib2
