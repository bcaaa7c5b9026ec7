#pragma once
// Debian's headless Chromium driven over WebDriver: chromedriver started on a free port of
// 127.0.0.1, a browser with a fresh profile of the test's own and no network but what the page
// asks for, the page's script run and read, its console read back, screenshots taken.

#include <QJsonValue>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <optional>

namespace qib2::servetest {

class WebDriver {
 public:
  WebDriver() = default;
  ~WebDriver();
  WebDriver(const WebDriver&) = delete;
  WebDriver& operator=(const WebDriver&) = delete;

  // Where chromedriver and chromium are; empty when this machine has none (the test skips).
  static QString Missing();

  // Starts chromedriver and a browser session of `width` x `height`; false and Error() when not.
  bool Start(int width, int height);
  const QString& Error() const { return error_; }

  bool Open(const QString& url);
  bool Resize(int width, int height);
  // The value `script` (a function body) returns, or nothing when it threw or the driver failed.
  std::optional<QJsonValue> Run(const QString& script);
  // Runs `script` until it returns true, for at most `limit`.
  bool WaitFor(const QString& script, std::chrono::milliseconds limit = std::chrono::seconds(30));
  // The browser's console entries of level SEVERE since the last call, one text each.
  QStringList ConsoleErrors();
  // The whole page as a PNG at `path`.
  bool Screenshot(const QString& path);

 private:
  std::optional<QJsonValue> Call(const QByteArray& method, const QString& path, const QJsonValue& body = {});

  QTemporaryDir profile_;
  QProcess driver_;
  quint16 port_ = 0;
  QString session_;
  QString error_;
};

}  // namespace qib2::servetest
