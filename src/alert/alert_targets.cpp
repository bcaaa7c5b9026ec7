/*
 * Turns the text of the alert options into targets, or into an error that names the option by its
 * number. ParseWebhook moves the credentials out of the URL into a ready header value, and
 * ShownUrl makes the name that may appear in messages.
 */
#include "alert/alert_targets.h"

#include <QProcess>

namespace qib2 {

QString ShownUrl(const QUrl& url) {
  QString shown = url.scheme() + QStringLiteral("://") + url.host(QUrl::FullyEncoded);
  // host() gives an IPv6 address without its brackets, and its colons would run into the port: ::1
  // with port 8080 must show as [::1]:8080.
  if (url.host().contains(u':')) shown = url.scheme() + QStringLiteral("://[") + url.host() + u']';
  if (url.port() != -1) shown += u':' + QString::number(url.port());
  const bool more = (!url.path().isEmpty() && url.path() != QLatin1String("/")) || url.hasQuery() || url.hasFragment() ||
                    !url.userInfo().isEmpty();
  return shown + (more ? QStringLiteral("/...") : QStringLiteral("/"));
}

ParsedWebhook ParseWebhook(const QString& text, int number) {
  // Tolerant: an ntfy template in the query ("m={{.text}}") is percent-encoded, not refused.
  QUrl url(text, QUrl::TolerantMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty()) {
    // The text itself may hold a secret: the message names the hook by its number only.
    return {std::nullopt, QStringLiteral("--alert-webhook %1 takes an http:// or https:// URL with a host").arg(number)};
  }
  WebhookTarget target;
  if (!url.userName().isEmpty() || !url.password().isEmpty()) {
    // Basic takes the credentials as they are, so percent-encoding is undone first: p%40ss is sent
    // as p@ss.
    target.authorization =
        "Basic " + (url.userName(QUrl::FullyDecoded) + u':' + url.password(QUrl::FullyDecoded)).toUtf8().toBase64();
  }
  // Must follow the reading of the credentials, and keeps them out of target.url.
  url.setUserInfo({});
  target.name = QStringLiteral("alert hook %1 (%2)").arg(number).arg(ShownUrl(url));
  target.url = url;
  return {std::move(target), {}};
}

ParsedCommand ParseAlertCommand(const QString& text, int number) {
  QStringList words = QProcess::splitCommand(text);
  if (words.isEmpty()) return {std::nullopt, QStringLiteral("--alert-command %1 names no program").arg(number)};
  CommandTarget target;
  // Takes the program off the list, so that what is left is the arguments alone.
  target.program = words.takeFirst();
  target.arguments = std::move(words);
  target.name = QStringLiteral("alert command %1 (%2)").arg(number).arg(target.program);
  return {std::move(target), {}};
}

}  // namespace qib2
