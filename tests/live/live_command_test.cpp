// qib2-decode --live as the user runs it: the program itself, its exit codes, its signals, and
// a recording whose CSV is what `qib2-decode RECORDING` writes.

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <csignal>

#include "support/kiss_server.h"
#include "support/live_support.h"
#include "support/fixtures.h"

namespace qib2 {
namespace {

using livetest::KissServer;
using livetest::ServerPart;

bool Contains(const QString& text, const QString& part) { return text.contains(part); }

class LiveCommandTest : public testing::Test {
 protected:
  // Starts the program in `locale`; the test's event loop keeps running while it does.
  void Start(const QStringList& arguments, const QString& locale = QStringLiteral("C")) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), locale);
    process_.setProcessEnvironment(environment);
    process_.start(QStringLiteral(QIB2_DECODE_PROGRAM), arguments);
    ASSERT_TRUE(process_.waitForStarted());
  }
  bool Finish(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    return livetest::FinishProgram(process_, limit, out_, err_);
  }
  // `qib2-decode RECORDING` on a copy of the recording in a folder of its own.
  QString BatchCsv(const QString& recording, const QString& locale) {
    QProcess batch;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), locale);
    batch.setProcessEnvironment(environment);
    const QString copy = batch_dir_.Path(QStringLiteral("copy.kss"));
    QFile::remove(copy);
    QFile::copy(recording, copy);
    batch.start(QStringLiteral(QIB2_DECODE_PROGRAM), {copy});
    batch.waitForFinished();
    EXPECT_EQ(batch.exitCode(), 0) << batch.readAllStandardError().toStdString();
    return QString::fromStdString(test::ReadAll(batch_dir_.Path(QStringLiteral("copy.csv"))));
  }
  QString Recording() const {
    const QStringList found = QDir(dir_.Path(".")).entryList({QStringLiteral("QIB2_*.kss")}, QDir::Files);
    return found.size() == 1 ? dir_.Path(found.front()) : QString();
  }

  test::TempDir dir_;
  test::TempDir batch_dir_;
  QProcess process_;
  QString out_;
  QString err_;
};

class LiveCommandLocaleTest : public LiveCommandTest, public testing::WithParamInterface<const char*> {};

// The README's command: a whole pass from a TCP port, ended by the TNC closing the line.
TEST_P(LiveCommandLocaleTest, OnceRecordsAPassWhoseCsvIsTheBatchCommands) {
  const QString locale = QString::fromLatin1(GetParam());
  const std::uint64_t seed = livetest::FreshSeed();
  SCOPED_TRACE(testing::Message() << "QIB2_LIVE_SEED=" << seed);
  const std::string capture = livetest::Generated(seed, 25, true);
  KissServer tnc({ServerPart{capture}}, seed, {.max_piece = 900});
  Start({QStringLiteral("--live"), QStringLiteral("127.0.0.1:%1").arg(tnc.Port()), QStringLiteral("--once"),
         QStringLiteral("--record-dir"), dir_.Path(".")},
        locale);
  ASSERT_TRUE(Finish());
  EXPECT_EQ(process_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process_.exitCode(), 0) << err_.toStdString();
  const QString recording = Recording();
  ASSERT_FALSE(recording.isEmpty());
  EXPECT_TRUE(out_.startsWith(QStringLiteral("connected to 127.0.0.1:%1, recording to %2\n").arg(tnc.Port()).arg(recording)))
      << out_.toStdString();
  EXPECT_TRUE(Contains(out_, QStringLiteral("\nbeacon 1: "))) << out_.toStdString();
  EXPECT_TRUE(out_.endsWith(QStringLiteral(" frames, CSV written to ") +
                            dir_.Path(QFileInfo(recording).completeBaseName() + ".csv") + "\n"))
      << out_.toStdString();
  EXPECT_TRUE(livetest::ReceivedBytesOf(recording) == capture);
  EXPECT_EQ(QString::fromStdString(test::ReadAll(dir_.Path(QFileInfo(recording).completeBaseName() + ".csv"))),
            BatchCsv(recording, locale));
}

INSTANTIATE_TEST_SUITE_P(Locales, LiveCommandLocaleTest, testing::Values("C", "de_DE.UTF-8"));

class LiveCommandSignalTest : public LiveCommandTest, public testing::WithParamInterface<int> {};

// SIGINT (Ctrl+C), SIGTERM and SIGHUP (a closed terminal) end the reception cleanly: what came is recorded, the CSV is whole,
// and the exit code is 0.
TEST_P(LiveCommandSignalTest, SignalEndsTheReceptionCleanly) {
  const std::string capture = livetest::Generated(71, 8);
  KissServer tnc({ServerPart{capture, false}}, 9, {.max_piece = 500});
  Start(
      {QStringLiteral("--live"), QStringLiteral("127.0.0.1:%1").arg(tnc.Port()), QStringLiteral("--record-dir"), dir_.Path(".")});
  ASSERT_TRUE(livetest::RunUntil(
      [&] { return tnc.Done() && !Recording().isEmpty() && livetest::ReceivedBytesOf(Recording()).size() == capture.size(); }));
  ASSERT_EQ(::kill(static_cast<pid_t>(process_.processId()), GetParam()), 0);
  ASSERT_TRUE(Finish());
  EXPECT_EQ(process_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process_.exitCode(), 0) << err_.toStdString();
  EXPECT_TRUE(Contains(out_, QStringLiteral("\nbeacon 8: "))) << out_.toStdString();
  const QString recording = Recording();
  // The last line is the recording's, as a load's line is the capture's.
  const QString last_line = out_.section(u'\n', -2, -2);
  EXPECT_TRUE(last_line.startsWith(recording + QStringLiteral(": 8 beacons in "))) << out_.toStdString();
  EXPECT_TRUE(
      last_line.endsWith(QStringLiteral(", CSV written to ") + dir_.Path(QFileInfo(recording).completeBaseName() + ".csv")))
      << out_.toStdString();
  EXPECT_TRUE(livetest::ReceivedBytesOf(recording) == capture);
  EXPECT_EQ(QString::fromStdString(test::ReadAll(dir_.Path(QFileInfo(recording).completeBaseName() + ".csv"))),
            BatchCsv(recording, QStringLiteral("C")));
}

INSTANTIATE_TEST_SUITE_P(
    Signals, LiveCommandSignalTest, testing::Values(SIGINT, SIGTERM, SIGHUP), [](const testing::TestParamInfo<int>& param_info) {
      return std::string(param_info.param == SIGINT ? "Sigint" : param_info.param == SIGTERM ? "Sigterm" : "Sighup");
    });

// The recording folder is removed while the reception runs: every write still succeeds, into
// files no longer anywhere, and the end must not report them as written.
TEST_F(LiveCommandTest, RecordingFolderRemovedDuringTheReceptionIsAnError) {
  const std::string capture = livetest::Generated(72, 5);
  KissServer tnc({ServerPart{capture, false}}, 9, {.max_piece = 500});
  const QString folder = dir_.Path(QStringLiteral("gone"));
  ASSERT_TRUE(QDir().mkdir(folder));
  Start({QStringLiteral("--live"), QStringLiteral("127.0.0.1:%1").arg(tnc.Port()), QStringLiteral("--record-dir"), folder});
  const auto recording = [&] {
    const QStringList found = QDir(folder).entryList({QStringLiteral("QIB2_*.kss")}, QDir::Files);
    return found.size() == 1 ? QDir(folder).filePath(found.front()) : QString();
  };
  ASSERT_TRUE(livetest::RunUntil(
      [&] { return tnc.Done() && !recording().isEmpty() && livetest::ReceivedBytesOf(recording()).size() == capture.size(); }));
  ASSERT_TRUE(QDir(folder).removeRecursively());
  ASSERT_EQ(::kill(static_cast<pid_t>(process_.processId()), SIGTERM), 0);
  ASSERT_TRUE(Finish());
  EXPECT_EQ(process_.exitCode(), 1) << out_.toStdString();
  EXPECT_FALSE(Contains(out_, QStringLiteral("CSV written"))) << out_.toStdString();
  EXPECT_TRUE(out_.endsWith(QStringLiteral(" frames, CSV not written\n"))) << out_.toStdString();
  EXPECT_TRUE(Contains(err_, QStringLiteral("is no longer there"))) << err_.toStdString();
  EXPECT_TRUE(Contains(err_, folder + QStringLiteral("/QIB2_"))) << err_.toStdString();
}

struct ArgumentCase {
  const char* name;
  QStringList arguments;
  const char* told;
};

class LiveCommandArgumentTest : public LiveCommandTest, public testing::WithParamInterface<ArgumentCase> {};

TEST_P(LiveCommandArgumentTest, OptionsThatDoNotFitExitWithTwo) {
  Start(GetParam().arguments);
  ASSERT_TRUE(Finish());
  EXPECT_EQ(process_.exitCode(), 2);
  EXPECT_TRUE(Contains(err_, QString::fromUtf8(GetParam().told))) << err_.toStdString();
  EXPECT_TRUE(test::FilesIn(dir_.Path(".")).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, LiveCommandArgumentTest,
    testing::Values(
        ArgumentCase{"OnceAlone", {"--once", "pass.kss"}, "--once goes with --live"},
        ArgumentCase{"RecordDirAlone", {"--record-dir", "/tmp", "pass.kss"}, "--record-dir goes with --live"},
        ArgumentCase{"NoPort", {"--live", "127.0.0.1"}, "give HOST:PORT"},
        ArgumentCase{"PortZero", {"--live", "127.0.0.1:0"}, "the port must be a number from 1 to 65535"},
        ArgumentCase{"BaudWithTcp", {"--live", "127.0.0.1:8001", "--baud", "9600"}, "--baud goes with a serial device"},
        ArgumentCase{"BaudNotANumber", {"--live", "/dev/ttyUSB0", "--baud", "fast"}, "--baud takes a positive number"},
        ArgumentCase{"CaptureWithLive", {"--live", "127.0.0.1:8001", "pass.kss"}, "--live takes no capture files"},
        ArgumentCase{"TlmWithLive", {"--live", "127.0.0.1:8001", "--tlm", "1"}, "--live takes no capture files, --tlm"}),
    [](const testing::TestParamInfo<ArgumentCase>& param_info) { return std::string(param_info.param.name); });

TEST_F(LiveCommandTest, NeverConnectedExitsWithOne) {
  Start({QStringLiteral("--live"), QStringLiteral("127.0.0.1:%1").arg(livetest::ClosedPort()), QStringLiteral("--record-dir"),
         dir_.Path(".")});
  ASSERT_TRUE(Finish());
  EXPECT_EQ(process_.exitCode(), 1);
  EXPECT_TRUE(Contains(err_, QStringLiteral(": connection refused\n"))) << err_.toStdString();
  EXPECT_TRUE(test::FilesIn(dir_.Path(".")).isEmpty());
}

}  // namespace
}  // namespace qib2
