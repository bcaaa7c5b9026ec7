// qib2-decode --serve as stations meet it: a real process on 127.0.0.1 with a SQLite archive,
// ended by SIGTERM while a request is still arriving.

#include <gtest/gtest.h>
#include <signal.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <thread>

#include "archive/archive_location.h"
#include "archive/submission_store.h"
#include "serve/serve_client.h"
#include "serve/serve_fixture.h"
#include "serve/submission_report.h"
#include "support/program_environment.h"

namespace qib2::servetest {
namespace {

using namespace std::chrono_literals;

class ServeCommandTest : public ::testing::Test {
 protected:
  QStringList Arguments(quint16 port) const {
    return {QStringLiteral("--serve"), QString::number(port),  QStringLiteral("--archive"), archive_,
            QStringLiteral("--norad"), QString::number(kNorad)};
  }
  // Starts the server and waits until it says it serves.
  bool StartServer(const QStringList& arguments) {
    process_.setProcessEnvironment(test::ProgramEnvironment(dir_.path()));
    process_.start(QStringLiteral(QIB2_DECODE_PROGRAM), arguments);
    if (!process_.waitForStarted(10'000)) return false;
    while (!output_.contains("serving") && process_.waitForReadyRead(10'000)) {
      output_ += process_.readAllStandardOutput();
    }
    return output_.contains("serving");
  }

  QTemporaryDir dir_;
  QString archive_ = dir_.filePath(QStringLiteral("collected.sqlite"));
  QProcess process_;
  QByteArray output_;
};

// A submission is stored, one arriving at SIGTERM is answered and stored too, and the server
// ends with 0 and its counts; the archive holds both reports afterwards.
TEST_F(ServeCommandTest, StoresSubmissionsAndEndsCleanlyOnSigterm) {
  const quint16 port = FreePort();
  ASSERT_TRUE(StartServer(Arguments(port))) << output_.toStdString() << process_.readAllStandardError().toStdString();
  EXPECT_EQ(Exchange(port, PostRequest(Submission(QStringLiteral("DL1ABC"), 1'765'000'000'000))).status, 201);
  EXPECT_EQ(Exchange(port, PostRequest(Submission(QStringLiteral("DL1ABC"), 1'765'000'000'000))).status, 201);
  EXPECT_EQ(Exchange(port, PostRequest(Submission(QStringLiteral("DL1ABC"), 1'765'000'000'000, "C0FFEE"))).status, 400);

  const QByteArray request = PostRequest(Submission(QStringLiteral("OK1XYZ"), 1'765'000'005'000));
  RawClient in_flight(port);
  ASSERT_TRUE(in_flight.Send(request.left(request.size() - 10)));
  std::this_thread::sleep_for(200ms);
  ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
  std::this_thread::sleep_for(200ms);
  ASSERT_TRUE(in_flight.Send(request.right(10)));
  EXPECT_EQ(in_flight.Read().status, 201);
  ASSERT_TRUE(process_.waitForFinished(30'000));
  EXPECT_EQ(process_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process_.exitCode(), 0);
  output_ += process_.readAllStandardOutput();
  EXPECT_TRUE(output_.contains("served: accepted 2, new beacons 1, duplicates 1, rejected 1 (frame 1)")) << output_.toStdString();
  const QByteArray log = process_.readAllStandardError();
  EXPECT_TRUE(log.contains(" 127.0.0.1 400 frame:")) << log.toStdString();

  // Both reports are there: storing them again finds each a duplicate.
  SubmissionStore::Opened opened = SubmissionStore::Open(*ParseArchiveLocation(archive_).location);
  ASSERT_TRUE(opened.store) << opened.error.toStdString();
  std::vector<StationReport> again;
  for (const auto& [callsign, ms] : {std::pair{"DL1ABC", 1'765'000'000'000}, std::pair{"OK1XYZ", 1'765'000'005'000}}) {
    SidsSubmission submission;
    submission.station.callsign = QString::fromLatin1(callsign);
    submission.station.location = {49.73145, 8.95564};
    submission.frame = BeaconAx25();
    submission.received = ReceptionTime(std::chrono::milliseconds(ms));
    again.push_back(*ReportOf(submission).report);
  }
  const StoredReports stored = opened.store->Store(again);
  ASSERT_TRUE(stored.error.isEmpty()) << stored.error.toStdString();
  EXPECT_EQ(stored.outcomes, (std::vector<ReportOutcome>{ReportOutcome::kDuplicate, ReportOutcome::kDuplicate}));
}

// Options that cannot work end the command at once with a message saying why.
TEST_F(ServeCommandTest, RefusesOptionsThatCannotWork) {
  const QString tokens = dir_.filePath(QStringLiteral("tokens"));
  QFile file(tokens);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("DL1ABC secret-secret-secret-1\n");
  file.close();
  QFile::setPermissions(tokens, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
  const QStringList base = Arguments(FreePort());
  const struct {
    const char* name;
    QStringList arguments;
    int code;
    const char* message;
  } cases[] = {
      {"no archive",
       {QStringLiteral("--serve"), QStringLiteral("8080"), QStringLiteral("--norad"), QStringLiteral("1")},
       2,
       "--serve needs --archive"},
      {"no satellite",
       {QStringLiteral("--serve"), QStringLiteral("8080"), QStringLiteral("--archive"), archive_},
       2,
       "--serve needs --norad"},
      {"a host name", base + QStringList{} << QStringLiteral("--serve") << QStringLiteral("example.org:80"), 2, "--serve takes"},
      {"a key without certificate", base + QStringList{QStringLiteral("--tls-key"), tokens}, 2, "go together"},
      {"an unknown limit", base + QStringList{QStringLiteral("--limit"), QStringLiteral("speed=1")}, 2, "no limit named"},
      {"a tokens file others can read", base + QStringList{QStringLiteral("--tokens"), tokens}, 1, "chmod 600"},
      {"a serve option alone", {QStringLiteral("--tokens"), tokens}, 2, "--tokens goes with --serve"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QProcess process;
    process.setProcessEnvironment(test::ProgramEnvironment(dir_.path()));
    process.start(QStringLiteral(QIB2_DECODE_PROGRAM), c.arguments);
    ASSERT_TRUE(process.waitForFinished(30'000));
    EXPECT_EQ(process.exitCode(), c.code);
    const QByteArray err = process.readAllStandardError();
    EXPECT_TRUE(err.contains(c.message)) << err.toStdString();
    EXPECT_FALSE(err.contains("secret"));
  }
}

}  // namespace
}  // namespace qib2::servetest
