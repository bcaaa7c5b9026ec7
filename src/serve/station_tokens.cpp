#include "serve/station_tokens.h"

#include <QFile>
#include <QFileInfo>
#include <QList>

#include <sys/stat.h>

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
  const auto refused = [&](const QString& why) {
    return ReadTokens{std::nullopt, QStringLiteral("tokens file %1: %2").arg(path, why)};
  };
  struct stat info {};
  if (stat(QFile::encodeName(path).constData(), &info) != 0) return refused(QStringLiteral("cannot be read"));
  if (!S_ISREG(info.st_mode)) return refused(QStringLiteral("is not a file"));
  // Anyone else who can read it can submit as every station in it.
  if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    return refused(QStringLiteral("can be read or changed by other users (mode %1): chmod 600 it")
                       .arg(info.st_mode & 0777, 4, 8, QLatin1Char('0')));
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return refused(file.errorString());
  // A tokens file is a few hundred lines; a huge one is a mistake in the path.
  const QByteArray text = file.read(4 * 1024 * 1024);
  if (!file.atEnd()) return refused(QStringLiteral("is larger than 4 MiB"));
  ReadTokens read = FromText(text);
  if (!read.tokens) return refused(read.error);
  return read;
}

bool StationTokens::Admits(const QString& callsign, const QByteArray& token) const {
  const auto found = tokens_.find(callsign.toUpper());
  if (found == tokens_.end()) return false;
  const QByteArray& expected = found->second;
  if (token.size() != expected.size()) return false;
  unsigned char difference = 0;
  for (qsizetype i = 0; i < token.size(); ++i) {
    difference = static_cast<unsigned char>(difference | (token[i] ^ expected[i]));
  }
  return difference == 0;
}

}  // namespace qib2
