#include "texts/date_pattern.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

namespace qib2 {
namespace {

using Kind = PatternToken::Kind;

// "field:" or "text:" then the token's text, one per token.
QStringList Describe(const QString& pattern) {
  QStringList out;
  for (const PatternToken& token : TokenizeDatePattern(pattern)) {
    out << (token.kind == Kind::kField ? QStringLiteral("field:") : QStringLiteral("text:")) + token.text;
  }
  return out;
}

TEST(DatePatternTest, TokensAsQtReadsThem) {
  struct Case {
    const char* pattern;
    QStringList tokens;
  };
  const Case cases[] = {
      {"dd.MM.yyyy", {"field:dd", "text:.", "field:MM", "text:.", "field:yyyy"}},
      {"h:mm:ss AP", {"field:h", "text::", "field:mm", "text::", "field:ss", "text: ", "field:AP"}},
      {"a Ap aP A", {"field:a", "text: ", "field:Ap", "text: ", "field:aP", "text: ", "field:A"}},
      {"d 'yy' yy", {"field:d", "text: ", "text:yy", "text: ", "field:yy"}},
      // Two quotes stand for one, outside quoted text and inside it.
      {"h''mm", {"field:h", "text:'", "field:mm"}},
      {"H 'o''clock'", {"field:H", "text: ", "text:o'clock"}},
      {"'''d'''", {"text:'", "text:d'"}},
      // A quote left open runs to the end; a lone quote at the end is nothing.
      {"d 'de M", {"field:d", "text: ", "text:de M"}},
      {"d'", {"field:d"}},
      {"HH:mm:ss t", {"field:HH", "text::", "field:mm", "text::", "field:ss", "text: ", "field:t"}},
      {"x,p", {"text:x,p"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Describe(c.pattern), c.tokens) << c.pattern;
}

TEST(DatePatternTest, RewritesKeepWhatQtWrites) {
  struct Case {
    const char* pattern;
    const char* widened;
    const char* zoneless;
  };
  const Case cases[] = {
      {"M/d/yy", "M/d/yyyy", "M/d/yy"},
      {"dd.MM.yyyy", "dd.MM.yyyy", "dd.MM.yyyy"},
      {"yy. M. d.", "yyyy. M. d.", "yy. M. d."},
      {"d 'yy' yy", "d 'yy' yyyy", "d 'yy' yy"},
      {"HH:mm:ss t", "HH:mm:ss t", "HH:mm:ss"},
      {"t HH:mm:ss", "t HH:mm:ss", "HH:mm:ss"},
      {"H:mm:ss (t)", "H:mm:ss (t)", "H:mm:ss"},
      {"h:mm:ss 'at' AP tttt", "h:mm:ss 'at' AP tttt", "h:mm:ss 'at' AP"},
      {"H 'o''clock' yy t", "H 'o''clock' yyyy t", "H 'o''clock' yy"},
      {"h''mm yy", "h''mm yyyy", "h''mm yy"},
  };
  const QDateTime t(QDate(2013, 3, 10), QTime(14, 22, 5), QTimeZone::utc());
  for (const Case& c : cases) {
    EXPECT_EQ(WidenYear(c.pattern), c.widened) << c.pattern;
    EXPECT_EQ(DropTimeZone(c.pattern), c.zoneless) << c.pattern;
    // Written back, a pattern tokenizes as before, so Qt writes the same text from it.
    const QString joined = JoinDatePattern(TokenizeDatePattern(QString::fromUtf8(c.pattern)));
    EXPECT_EQ(QLocale::c().toString(t, joined), QLocale::c().toString(t, c.pattern)) << c.pattern;
  }
}

}  // namespace
}  // namespace qib2
