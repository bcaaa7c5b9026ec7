// A collection server's archive on a PostgreSQL server that restarts: batches fail with one plain
// reason while it is down, no statement goes to a closed connection, and the store connects again
// on its own once the server is back.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <mutex>
#include <thread>

#include "archive/archive_location.h"
#include "archive/submission_store.h"
#include "support/beacon_bytes.h"

namespace qib2 {
namespace {

using namespace std::chrono_literals;

// A PostgreSQL server of the test's own (tests/archive/pg_server), since this one is stopped and
// started again under the test: the suite's shared server serves other tests meanwhile.
class OwnPgServer {
 public:
  OwnPgServer() { started_ = Run(QStringLiteral("start")); }
  ~OwnPgServer() { Run(QStringLiteral("stop")); }
  OwnPgServer(const OwnPgServer&) = delete;
  OwnPgServer& operator=(const OwnPgServer&) = delete;

  bool Started() const { return started_; }
  bool Run(const QString& action) {
    QProcess process;
    process.start(QStringLiteral(QIB2_PG_SERVER), {action, state_.path()});
    const bool ok = process.waitForFinished(120'000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!ok) ADD_FAILURE() << "pg_server " << action.toStdString() << ": " << process.readAllStandardError().toStdString();
    return ok;
  }
  QString Read(const char* name) const {
    QFile file(state_.filePath(QString::fromLatin1(name)));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
  }

 private:
  QTemporaryDir state_;
  bool started_ = false;
};

// Qt's own warnings, as they would reach the server's standard error.
std::mutex warnings_mutex;
QStringList warnings;
void KeepWarning(QtMsgType, const QMessageLogContext&, const QString& message) {
  const std::lock_guard lock(warnings_mutex);
  warnings << message;
}

StationReport Report(int beacon) {
  StationReport report;
  report.frame = test::NumberedBeacon(beacon).Positions();
  report.station = QStringLiteral("DL1AA");
  report.received = ReceptionTime(std::chrono::milliseconds(1'700'000'000'000 + beacon));
  return report;
}

TEST(SubmissionStoreReconnectTest, ConnectsAgainOnItsOwnOnceARestartedServerIsBack) {
  if (!QDir(QStringLiteral("/usr/lib/postgresql")).exists()) GTEST_SKIP() << "no PostgreSQL server installed";
  OwnPgServer server;
  ASSERT_TRUE(server.Started());
  qputenv("PGPASSWORD", server.Read("password").toUtf8());
  const ParsedArchiveLocation location = ParseArchiveLocation(server.Read("url"));
  ASSERT_TRUE(location.location) << location.error.toStdString();
  SubmissionStore::Opened opened = SubmissionStore::Open(*location.location);
  ASSERT_TRUE(opened.store) << opened.error.toStdString();
  SubmissionStore& store = *opened.store;
  const std::vector<StationReport> first{Report(1)};
  ASSERT_TRUE(store.Store(first).error.isEmpty());

  const QtMessageHandler previous = qInstallMessageHandler(KeepWarning);
  ASSERT_TRUE(server.Run(QStringLiteral("down")));
  // Down: every batch fails with the same reason, many of them in quick succession.
  QString reason;
  for (int i = 0; i < 200; ++i) {
    const std::vector<StationReport> batch{Report(100 + i)};
    const StoredReports stored = store.Store(batch);
    ASSERT_FALSE(stored.error.isEmpty());
    if (i == 0) reason = stored.error;
  }
  EXPECT_TRUE(reason.contains(QLatin1String("cannot be reached"))) << reason.toStdString();

  ASSERT_TRUE(server.Run(QStringLiteral("up")));
  // Back: a batch is stored again within a few seconds, with no help.
  const auto give_up = std::chrono::steady_clock::now() + 30s;
  bool stored_again = false;
  int beacon = 1000;
  while (!stored_again && std::chrono::steady_clock::now() < give_up) {
    const std::vector<StationReport> batch{Report(beacon++)};
    stored_again = store.Store(batch).error.isEmpty();
    if (!stored_again) std::this_thread::sleep_for(50ms);
  }
  qInstallMessageHandler(previous);
  EXPECT_TRUE(stored_again);
  const std::lock_guard lock(warnings_mutex);
  // A few from the statements prepared on the old connection, none for each failed batch.
  EXPECT_LT(warnings.size(), 20) << warnings.join(u'\n').toStdString();
  for (const QString& warning : warnings) EXPECT_FALSE(warning.contains(QLatin1String("not open"))) << warning.toStdString();
}

}  // namespace
}  // namespace qib2
