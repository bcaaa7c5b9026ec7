#pragma once
// Where alerts go: webhooks (an HTTP POST of the JSON body each) and commands (run without a
// shell, the fields in their environment). A target is named in every line about it by its
// number and what may be shown: a webhook by scheme, host and port alone, since its user name,
// password, path and query may all hold a secret (a Slack or Mattermost hook's key is its path,
// an ntfy topic or token its path or query); a command by its program.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace qib2 {

struct WebhookTarget {
  QUrl url;                  // without user name and password
  QByteArray authorization;  // "Basic ..." from the URL's user name and password, or empty
  QString name;              // "alert hook 1 (https://chat.example.org/...)"
};

struct CommandTarget {
  QString program;
  QStringList arguments;  // the user's own, as given
  QString name;           // "alert command 1 (/usr/local/bin/page)"
};

struct ParsedWebhook {
  std::optional<WebhookTarget> target;
  QString error;  // why not, naming no secret
};
// An http:// or https:// URL with a host; `number` counts the hooks from 1.
ParsedWebhook ParseWebhook(const QString& text, int number);

struct ParsedCommand {
  std::optional<CommandTarget> target;
  QString error;
};
// The program and its arguments split as QProcess::splitCommand does (blanks, "double quotes").
ParsedCommand ParseAlertCommand(const QString& text, int number);

// scheme://host[:port], and "/..." when the URL has more that is not shown.
QString ShownUrl(const QUrl& url);

}  // namespace qib2
