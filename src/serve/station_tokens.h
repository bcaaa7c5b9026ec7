#pragma once
// Which station may submit under which callsign: a file of "CALLSIGN TOKEN" lines that the team
// hands out, one secret per station. The file must be readable by its owner only, as a password
// file is; a token is never shown in a message or a log.

#include <QByteArray>
#include <QString>
#include <map>
#include <optional>

namespace qib2 {

struct ReadTokens;

class StationTokens {
 public:
  // Lines "CALLSIGN TOKEN"; blank lines and lines starting with '#' are skipped. A callsign is
  // compared in capitals.
  static ReadTokens FromFile(const QString& path);
  static ReadTokens FromText(const QByteArray& text);

  // True when `token` is the one `callsign` was given, compared in time that does not depend on
  // how much of it matches.
  bool Admits(const QString& callsign, const QByteArray& token) const;
  // True when `token` is any name's token: for viewers, who submit nothing under a callsign.
  bool AdmitsAny(const QByteArray& token) const;
  std::size_t Size() const { return tokens_.size(); }

 private:
  std::map<QString, QByteArray> tokens_;
};

struct ReadTokens {
  std::optional<StationTokens> tokens;
  QString error;  // why the file cannot be used, naming the file, never a token
};

}  // namespace qib2
