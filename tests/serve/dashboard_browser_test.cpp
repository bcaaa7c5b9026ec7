// The dashboard in Debian's headless Chromium, served by qib2-decode --serve itself: the page
// shows the archive's newest beacon as the window does, draws its chart, takes a beacon submitted
// while it is open without a reload, and logs no error to the console. With
// QIB2_DASHBOARD_SHOTS=FOLDER it leaves screenshots at a laptop's and a phone's width there.

#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>

#include "beacon/decode.h"
#include "serve/latest_json.h"
#include "serve/serve_client.h"
#include "serve/serve_fixture.h"
#include "serve/web_driver.h"
#include "support/beacon_bytes.h"
#include "support/program_environment.h"
#include "texts/window_texts.h"

namespace qib2::servetest {
namespace {

using namespace std::chrono_literals;

constexpr std::int32_t kFirstTime = 1'362'925'325;  // 2013-03-10T14:22:05Z
constexpr int kBeacons = 40;

// Beacon n: its clock a minute after the one before, its 3.3 V rail (channel 114) swinging.
BeaconFrame Beacon(int n) {
  return test::BeaconBytes::Nominal()
      .I32(29, kFirstTime + 60 * n)
      .Byte(212, static_cast<std::uint8_t>(200 + (n * 7) % 20))
      .Positions();
}

QByteArray Ax25(const BeaconFrame& frame) {
  return QByteArray(reinterpret_cast<const char*>(frame.data() + 1), static_cast<qsizetype>(frame.size() - 1));
}

class DashboardBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const QString missing = WebDriver::Missing(); !missing.isEmpty())
      GTEST_SKIP() << missing.toStdString() << " is not installed";
    QFile limits(dir_.filePath(QStringLiteral("qib2.limits")));
    ASSERT_TRUE(limits.open(QIODevice::WriteOnly));
    // The 3.3 V rail of every beacon here is above its yellow high limit.
    limits.write("114 1.0 2.0 3.0 4.0\n");
    limits.close();
    port_ = FreePort();
    server_.setProcessEnvironment(test::ProgramEnvironment(dir_.path()));
    server_.start(QStringLiteral(QIB2_DECODE_PROGRAM),
                  {QStringLiteral("--serve"), QString::number(port_), QStringLiteral("--archive"),
                   dir_.filePath(QStringLiteral("collected.sqlite")), QStringLiteral("--norad"), QString::number(kNorad),
                   QStringLiteral("--limits"), limits.fileName(), QStringLiteral("--limit"), QStringLiteral("rate=0")});
    ASSERT_TRUE(server_.waitForStarted(10'000));
    QByteArray output;
    while (!output.contains("serving") && server_.waitForReadyRead(10'000)) output += server_.readAllStandardOutput();
    ASSERT_TRUE(output.contains("serving")) << server_.readAllStandardError().toStdString();
  }

  void TearDown() override {
    if (server_.state() == QProcess::NotRunning) return;
    ::kill(static_cast<pid_t>(server_.processId()), SIGTERM);
    EXPECT_TRUE(server_.waitForFinished(30'000));
  }

  void Submit(int n, const QString& station = QStringLiteral("DL1ABC")) {
    const std::int64_t heard = (static_cast<std::int64_t>(kFirstTime) + 60 * n + 2) * 1000;
    ASSERT_EQ(Exchange(port_, PostRequest(Submission(station, heard, Ax25(Beacon(n))))).status, 201) << "beacon " << n;
  }

  QString Url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(port_); }

  QTemporaryDir dir_;
  quint16 port_ = 0;
  QProcess server_;
};

// What the page shows of every channel: its value box's text, and whether it is marked.
const char kShownValues[] = R"(
  const shown = {};
  document.querySelectorAll('#groups td.value').forEach(function (td) {
    shown[td.dataset.channel] = { text: td.textContent, marked: td.classList.contains('yellow') || td.classList.contains('red') };
  });
  return { fcpu: document.getElementById('fcpu-time').textContent, heard: document.getElementById('heard').textContent, values: shown };
)";

TEST_F(DashboardBrowserTest, ShowsTheNewestBeaconDrawsItsChartAndTakesANewOneWithoutAReload) {
  for (int n = 0; n < kBeacons; ++n) Submit(n);
  WebDriver browser;
  ASSERT_TRUE(browser.Start(1366, 1000)) << browser.Error().toStdString();
  ASSERT_TRUE(browser.Open(Url())) << browser.Error().toStdString();
  ASSERT_TRUE(browser.WaitFor(QStringLiteral("return document.body.dataset.charted === 'true';")))
      << browser.Error().toStdString();

  // Every channel as the window shows the newest beacon, in the server's locale (C here).
  BeaconRecord record;
  DecodeBeacon(Beacon(kBeacons - 1), record);
  const WindowTexts expected = ShownRecord(record, TextFormats(QLocale::c()));
  const std::optional<QJsonValue> shown = browser.Run(QString::fromLatin1(kShownValues));
  ASSERT_TRUE(shown) << browser.Error().toStdString();
  const QJsonObject values = shown->toObject().value(QStringLiteral("values")).toObject();
  ASSERT_EQ(values.size(), kChannelCount);
  for (int k = 1; k <= kChannelCount; ++k) {
    const QJsonObject cell = values.value(QString::number(k)).toObject();
    const QString text = QString::fromStdString(expected.values[static_cast<std::size_t>(k)]);
    const bool marked = k == 114;
    EXPECT_EQ(cell.value(QStringLiteral("text")).toString(), marked ? text + QStringLiteral(" ↑") : text) << "channel " << k;
    EXPECT_EQ(cell.value(QStringLiteral("marked")).toBool(), marked) << "channel " << k;
  }
  const QString newest = FcpuIso(kFirstTime + 60 * (kBeacons - 1)).replace(u'T', u' ').chopped(1);
  EXPECT_TRUE(shown->toObject().value(QStringLiteral("fcpu")).toString().startsWith(newest));
  EXPECT_TRUE(shown->toObject().value(QStringLiteral("heard")).toString().startsWith(QStringLiteral("DL1ABC at ")));

  // The chart of channel 114 holds the reduced series: drawn, with a point for every beacon here.
  EXPECT_TRUE(
      browser.WaitFor(QStringLiteral("return document.querySelectorAll('#chart canvas').length > 0 && "
                                     "Number(document.getElementById('chart').dataset.points) === 40;")));
  const std::optional<QJsonValue> drawn =
      browser.Run(QStringLiteral("const c = document.querySelector('#chart canvas'); const d = "
                                 "c.getContext('2d').getImageData(0, 0, c.width, c.height).data;"
                                 "let inked = 0; for (let i = 3; i < d.length; i += 4) if (d[i] !== 0) ++inked; return inked;"));
  ASSERT_TRUE(drawn);
  EXPECT_GT(drawn->toInt(), 100) << "the chart's canvas is blank";

  // A beacon stored while the page is open reaches it by its event stream.
  Submit(kBeacons, QStringLiteral("OK1XYZ"));
  const QString newer = FcpuIso(kFirstTime + 60 * kBeacons).replace(u'T', u' ').chopped(1);
  EXPECT_TRUE(browser.WaitFor(QStringLiteral("return document.getElementById('fcpu-time').textContent.startsWith('%1') && "
                                             "document.getElementById('heard').textContent.startsWith('OK1XYZ');")
                                  .arg(newer)));
  EXPECT_TRUE(browser.WaitFor(QStringLiteral("return document.querySelector('#stations tbody').rows.length === 2;")));
  // A chart of a range the viewer typed.
  EXPECT_TRUE(
      browser.Run(QStringLiteral("document.getElementById('from').value = '2013-03-10T14:22:05';"
                                 "document.getElementById('to').value = '2013-03-10T14:31:05';"
                                 "document.getElementById('show').click(); return true;")));
  EXPECT_TRUE(
      browser.WaitFor(QStringLiteral("return Number(document.getElementById('chart').dataset.points) === 10 && "
                                     "!document.getElementById('back').disabled;")));
  const QStringList errors = browser.ConsoleErrors();
  EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();

  if (const QByteArray shots = qgetenv("QIB2_DASHBOARD_SHOTS"); !shots.isEmpty()) {
    EXPECT_TRUE(browser.Run(QStringLiteral("document.getElementById('all').click(); return true;")));
    EXPECT_TRUE(browser.WaitFor(QStringLiteral("return document.getElementById('back').disabled === false;")));
    const QDir folder(QString::fromLocal8Bit(shots));
    EXPECT_TRUE(browser.Screenshot(folder.filePath(QStringLiteral("dashboard-laptop.png"))));
    ASSERT_TRUE(browser.Resize(390, 844));
    EXPECT_TRUE(browser.WaitFor(QStringLiteral("return window.innerWidth < 420;")));
    EXPECT_TRUE(browser.Run(QStringLiteral("document.getElementById('all').click(); return true;")));
    EXPECT_TRUE(browser.WaitFor(QStringLiteral("return Number(document.getElementById('chart').dataset.points) > 0;")));
    EXPECT_TRUE(browser.Screenshot(folder.filePath(QStringLiteral("dashboard-phone.png"))));
  }
}

}  // namespace
}  // namespace qib2::servetest
