#include "serve/station_tokens.h"

#include <QList>

#include "files/owned_file.h"

namespace qib2 {

ReadTokens StationTokens::FromText(const QByteArray& text) {
  StationTokens tokens;
  int number = 0;
  for (const QByteArray& raw : text.split('\n')) {
    ++number;
    const QByteArray line = raw.trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    const QList<QByteArray> words = line.simplified().split(' ');
    if (words.size() != 2) {
      return {std::nullopt, QStringLiteral("line %1 is not \"CALLSIGN TOKEN\"").arg(number)};
    }
    const QString callsign = QString::fromUtf8(words[0]).toUpper();
    if (tokens.tokens_.count(callsign) != 0) {
      return {std::nullopt, QStringLiteral("line %1: %2 has a token already").arg(number).arg(callsign)};
    }
    if (words[1].size() < 16) {
      return {std::nullopt, QStringLiteral("line %1: %2's token is shorter than 16 characters").arg(number).arg(callsign)};
    }
    tokens.tokens_.emplace(callsign, words[1]);
  }
  if (tokens.tokens_.empty()) return {std::nullopt, QStringLiteral("holds no \"CALLSIGN TOKEN\" line")};
  return {std::move(tokens), {}};
}

ReadTokens StationTokens::FromFile(const QString& path) {
  // Anyone else who can read it can submit as every station in it; anyone who can change it or
  // owns it can add stations. A tokens file is a few hundred lines; a huge one is a mistake in
  // the path.
  OwnedFileRules rules;
  rules.max_bytes = 4 * 1024 * 1024;
  rules.private_to_owner = true;
  const OwnedFileRead file = ReadOwnedFile(path, rules);
  if (!file.bytes) {
    return {std::nullopt,
            QStringLiteral("tokens file %1: %2").arg(path, file.missing ? QStringLiteral("cannot be read") : file.refusal)};
  }
  ReadTokens read = FromText(*file.bytes);
  if (!read.tokens) return {std::nullopt, QStringLiteral("tokens file %1: %2").arg(path, read.error)};
  return read;
}

namespace {

bool SameToken(const QByteArray& token, const QByteArray& expected) {
  if (token.size() != expected.size()) return false;
  unsigned char difference = 0;
  for (qsizetype i = 0; i < token.size(); ++i) {
    difference = static_cast<unsigned char>(difference | (token[i] ^ expected[i]));
  }
  return difference == 0;
}

}  // namespace

bool StationTokens::Admits(const QString& callsign, const QByteArray& token) const {
  const auto found = tokens_.find(callsign.toUpper());
  return found != tokens_.end() && SameToken(token, found->second);
}

bool StationTokens::AdmitsAny(const QByteArray& token) const {
  if (token.isEmpty()) return false;
  bool admitted = false;
  // Every token is compared, so the time taken tells nothing of which one came close.
  for (const auto& [name, expected] : tokens_) admitted = SameToken(token, expected) || admitted;
  return admitted;
}

}  // namespace qib2
