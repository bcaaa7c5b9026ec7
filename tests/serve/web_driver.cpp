/*
 * Drives a headless Chromium through chromedriver, speaking the WebDriver protocol as plain HTTP
 * on 127.0.0.1. Start launches the driver on a free port, waits until it is ready and opens a
 * session, whose id goes into the path of each later browser command. All requests go through
 * Call, which blocks for the answer and returns its "value", or nothing after writing the reason
 * to error_. A later success does not clear error_, so it means something only right after a
 * failure. The destructor ends the session first, then the driver process.
 */
#include "serve/web_driver.h"

#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <thread>

#include "serve/serve_client.h"

namespace qib2::servetest {
namespace {

using namespace std::chrono_literals;

const QString kDriver = QStringLiteral("/usr/bin/chromedriver");
const QString kBrowser = QStringLiteral("/usr/bin/chromium");

}  // namespace

// The session is deleted while the driver still runs, since the driver is what closes the browser.
// session_ is empty if Start did not get that far. The last wait collects a killed process.
WebDriver::~WebDriver() {
  if (!session_.isEmpty()) Call("DELETE", QStringLiteral("/session/%1").arg(session_));
  if (driver_.state() != QProcess::NotRunning) {
    driver_.terminate();
    if (!driver_.waitForFinished(10'000)) driver_.kill();
    driver_.waitForFinished(10'000);
  }
}

// Returns the first program that cannot be executed, or an empty string when both can.
QString WebDriver::Missing() {
  for (const QString& program : {kDriver, kBrowser}) {
    if (!QFileInfo(program).isExecutable()) return program;
  }
  return {};
}

bool WebDriver::Start(int width, int height) {
  port_ = FreePort();
  // Channel settings take effect at start, so they come before it. The driver's errors appear
  // among the test's own; its standard output is dropped.
  driver_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  driver_.setStandardOutputFile(QProcess::nullDevice());
  driver_.start(kDriver, {QStringLiteral("--port=%1").arg(port_), QStringLiteral("--allowed-ips=127.0.0.1")});
  if (!driver_.waitForStarted(10'000)) {
    error_ = QStringLiteral("chromedriver does not start: %1").arg(driver_.errorString());
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  // A started process may not be listening yet, so a refused connection counts as "not ready" and
  // is tried again every 50 ms, until the deadline passes or the process exits.
  for (;;) {
    const std::optional<QJsonValue> status = Call("GET", QStringLiteral("/status"));
    if (status && status->toObject().value(QStringLiteral("ready")).toBool()) break;
    if (std::chrono::steady_clock::now() > deadline || driver_.state() == QProcess::NotRunning) {
      error_ = QStringLiteral("chromedriver never became ready");
      return false;
    }
    std::this_thread::sleep_for(50ms);
  }
  QJsonArray arguments{QStringLiteral("--headless"),
                       QStringLiteral("--disable-gpu"),
                       QStringLiteral("--disable-background-networking"),
                       QStringLiteral("--disable-component-update"),
                       QStringLiteral("--disable-sync"),
                       QStringLiteral("--no-first-run"),
                       QStringLiteral("--hide-scrollbars"),
                       QStringLiteral("--user-data-dir=%1").arg(profile_.path()),
                       QStringLiteral("--window-size=%1,%2").arg(width).arg(height)};
  // Chromium's sandbox refuses to run as root; anyone else keeps it.
  if (::geteuid() == 0) arguments.append(QStringLiteral("--no-sandbox"));
  const QJsonObject options{{QStringLiteral("binary"), kBrowser}, {QStringLiteral("args"), arguments}};
  // Without the logging preference the browser log that ConsoleErrors reads would not hold every
  // level.
  const QJsonObject wanted{
      {QStringLiteral("browserName"), QStringLiteral("chrome")},
      {QStringLiteral("goog:chromeOptions"), options},
      {QStringLiteral("goog:loggingPrefs"), QJsonObject{{QStringLiteral("browser"), QStringLiteral("ALL")}}}};
  const std::optional<QJsonValue> session =
      Call("POST", QStringLiteral("/session"),
           QJsonObject{{QStringLiteral("capabilities"), QJsonObject{{QStringLiteral("alwaysMatch"), wanted}}}});
  if (!session) return false;
  session_ = session->toObject().value(QStringLiteral("sessionId")).toString();
  // Call sets error_ for a failed request; this covers a 200 answer that carries no session id.
  if (session_.isEmpty())
    error_ = QStringLiteral("no session: %1").arg(QString::fromUtf8(QJsonDocument(session->toObject()).toJson()));
  return !session_.isEmpty();
}

// Success is the 200 status: the command answers with a null value, which still fills the
// optional.
bool WebDriver::Open(const QString& url) {
  return Call("POST", QStringLiteral("/session/%1/url").arg(session_), QJsonObject{{QStringLiteral("url"), url}}).has_value();
}

bool WebDriver::Resize(int width, int height) {
  return Call("POST", QStringLiteral("/session/%1/window/rect").arg(session_),
              QJsonObject{{QStringLiteral("width"), width}, {QStringLiteral("height"), height}})
      .has_value();
}

// The script is a function body, so it must use "return" to give a value back.
std::optional<QJsonValue> WebDriver::Run(const QString& script) {
  return Call("POST", QStringLiteral("/session/%1/execute/sync").arg(session_),
              QJsonObject{{QStringLiteral("script"), script}, {QStringLiteral("args"), QJsonArray()}});
}

// Only a JSON true ends the wait: toBool() turns 1 or "yes" into false, so the script must return
// a real boolean. A failed Run counts as not yet. With a limit of zero the script never runs.
bool WebDriver::WaitFor(const QString& script, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    const std::optional<QJsonValue> value = Run(script);
    if (value && value->toBool()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

QStringList WebDriver::ConsoleErrors() {
  QStringList errors;
  const std::optional<QJsonValue> log = Call("POST", QStringLiteral("/session/%1/se/log").arg(session_),
                                             QJsonObject{{QStringLiteral("type"), QStringLiteral("browser")}});
  // A failed read is reported as an entry, so a caller expecting an empty list notices it.
  if (!log) return {QStringLiteral("the console could not be read: %1").arg(error_)};
  for (const QJsonValue& entry : log->toArray()) {
    if (entry.toObject().value(QStringLiteral("level")).toString() == QLatin1String("SEVERE")) {
      errors << entry.toObject().value(QStringLiteral("message")).toString();
    }
  }
  return errors;
}

bool WebDriver::Screenshot(const QString& path) {
  const std::optional<QJsonValue> shot =
      Call("POST", QStringLiteral("/session/%1/goog/cdp/execute").arg(session_),
           QJsonObject{{QStringLiteral("cmd"), QStringLiteral("Page.captureScreenshot")},
                       {QStringLiteral("params"), QJsonObject{{QStringLiteral("captureBeyondViewport"), true}}}});
  if (!shot) return false;
  QFile file(path);
  const QByteArray png = QByteArray::fromBase64(shot->toObject().value(QStringLiteral("data")).toString().toLatin1());
  // The empty check comes before open, so an answer without image data leaves an existing file
  // untouched.
  return !png.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(png) == png.size();
}

std::optional<QJsonValue> WebDriver::Call(const QByteArray& method, const QString& path, const QJsonValue& body) {
  QByteArray request = method + ' ' + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  if (method == "POST") {
    // A POST needs a JSON object even without parameters, hence "{}". The length is taken from the
    // encoded bytes, not from characters.
    const QByteArray json = body.isObject() ? QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact) : QByteArray("{}");
    request += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(json.size()) + "\r\n\r\n" + json;
  } else {
    request += "\r\n";
  }
  RawClient client(port_);
  if (!client.Connected() || !client.Send(request)) {
    error_ = QStringLiteral("chromedriver: no connection");
    return std::nullopt;
  }
  const HttpAnswer answer = client.Read(60s);
  const QJsonValue value = QJsonDocument::fromJson(answer.body).object().value(QStringLiteral("value"));
  if (answer.status != 200) {
    error_ = QStringLiteral("chromedriver: %1 %2").arg(answer.status).arg(QString::fromUtf8(answer.body.left(500)));
    return std::nullopt;
  }
  // An unparsable body or one without "value" gives an undefined QJsonValue, not nullopt; its
  // toObject() is empty and its toBool() false.
  return value;
}

}  // namespace qib2::servetest
