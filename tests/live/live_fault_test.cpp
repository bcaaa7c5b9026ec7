// Faults of a live reception, each with what the user is told and what stays on disk: the
// recording holds every byte that came, and its CSV is the batch command's CSV of it.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <random>
#include <sstream>

#include "app/live_batch.h"
#include "files/csv_line.h"
#include "support/scratch_mount.h"
#include "support/kiss_server.h"
#include "live/reception_text.h"
#include "support/live_support.h"
#include "support/pty_pair.h"
#include "store/beacon_store.h"
#include "support/fixtures.h"

namespace qib2 {
namespace {

using livetest::KissServer;
using livetest::ServerPart;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct LiveRun {
  int code = -1;
  std::string out;
  std::string err;
  ReceptionStatus status;
};

class LiveFaultTest : public testing::Test {
 protected:
  // The batch command's reception, ended by `stop_when` (asked every few milliseconds) or by the
  // TNC itself; a run that outlasts `limit` is stopped and fails the test.
  LiveRun RunBatch(LiveRequest request, const std::function<bool(const LiveBatch&)>& stop_when = {},
                   std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    if (request.record_dir == QStringLiteral(".")) request.record_dir = dir_.Path(".");
    std::ostringstream out, err;
    LiveBatch batch(request, formats_, out, err);
    QTimer poll;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (clock.hasExpired(limit.count())) {
        ADD_FAILURE() << "the reception did not end within " << limit.count() << " ms";
        batch.Stop();
      } else if (stop_when && stop_when(batch)) {
        batch.Stop();
      }
    });
    poll.start(5);
    LiveRun run;
    run.code = batch.Run();
    run.out = out.str();
    run.err = err.str();
    run.status = batch.Status();
    return run;
  }

  static LiveRequest Tcp(std::uint16_t port, bool once) {
    LiveRequest request;
    request.tnc = TncAddress::Tcp(QStringLiteral("127.0.0.1"), port);
    request.once = once;
    return request;
  }

  // The recording is `sent`, and its CSV the batch command's CSV of it.
  static void ExpectWhole(const ReceptionStatus& status, const std::string& sent) {
    ASSERT_FALSE(status.recording.isEmpty());
    EXPECT_TRUE(livetest::ReceivedBytesOf(status.recording) == sent) << "the recording is not the bytes sent";
    EXPECT_TRUE(status.csv_complete);
    EXPECT_TRUE(test::ReadAll(status.csv) == livetest::BatchCsvOf(status.recording)) << "the CSV is not the batch command's";
  }

  test::TempDir dir_;
  TextFormats formats_{test::CLocale()};
};

TEST_F(LiveFaultTest, ConnectionRefused) {
  const std::uint16_t port = livetest::ClosedPort();
  const LiveRun run = RunBatch(Tcp(port, false));
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, "qib2-decode: cannot connect to 127.0.0.1:" + std::to_string(port) + ": connection refused\n");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(ReceptionStatusText(run.status).toStdString(),
            "Cannot connect to 127.0.0.1:" + std::to_string(port) + ": connection refused");
  EXPECT_TRUE(test::FilesIn(dir_.Path(".")).isEmpty()) << "a TNC never reached leaves no file";
}

// A name under .invalid never resolves, and is answered without asking any resolver.
TEST_F(LiveFaultTest, UnknownHost) {
  LiveRequest request;
  request.tnc = TncAddress::Tcp(QStringLiteral("tnc.invalid"), 8001);
  const LiveRun run = RunBatch(request);
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, "qib2-decode: cannot connect to tnc.invalid:8001: host not found\n");
  EXPECT_TRUE(test::FilesIn(dir_.Path(".")).isEmpty());
}

// No timeout: a TNC that has nothing to hand over keeps the line, and the user is told so.
TEST_F(LiveFaultTest, TncThatSendsNothing) {
  KissServer tnc({ServerPart{"", false}}, 1);
  LiveRequest request = Tcp(tnc.Port(), true);
  request.quiet_note = std::chrono::milliseconds(200);
  QElapsedTimer connected;
  std::string status_text;
  const LiveRun run = RunBatch(request, [&](const LiveBatch& batch) {
    if (batch.Status().phase != ReceptionPhase::kConnected) return false;
    if (!connected.isValid()) connected.start();
    status_text = ReceptionStatusText(batch.Status()).toStdString();
    return connected.hasExpired(1500);
  });
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.status.end, ReceptionEnd::kStopped);
  EXPECT_TRUE(Contains(status_text, "Connected to 127.0.0.1:" + std::to_string(tnc.Port()) + ", recording QIB2_"));
  EXPECT_TRUE(Contains(status_text, ": no frame yet")) << status_text;
  EXPECT_TRUE(Contains(run.out, "127.0.0.1:" + std::to_string(tnc.Port()) + ": no frame yet\n")) << run.out;
  ExpectWhole(run.status, "");
  EXPECT_EQ(test::ReadAll(run.status.csv), CsvHeaderLine());
}

struct GarbageCase {
  const char* name;
  std::string bytes;
  const char* told;  // what the command says about them
};

// Random bytes, and with `fend_every` > 0 a FEND in about every `fend_every` bytes: line noise cut
// into frames that are no beacons.
std::string RandomBytes(std::size_t count, unsigned fend_every = 0) {
  std::mt19937 random(99);
  std::string bytes(count, '\0');
  for (char& b : bytes) b = static_cast<char>(fend_every > 0 && random() % fend_every == 0 ? 0xC0 : random());
  return bytes;
}

std::string TextLines() {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "QIB2-1>TELEM: not KISS at all, a monitor line " + std::to_string(i) + "\r\n";
  return text;
}

class LiveGarbageTest : public LiveFaultTest, public testing::WithParamInterface<GarbageCase> {};

TEST_P(LiveGarbageTest, GarbageIsRecordedAndToldApart) {
  const GarbageCase& c = GetParam();
  KissServer tnc({ServerPart{c.bytes}}, 5, {.max_piece = 300});
  const LiveRun run = RunBatch(Tcp(tnc.Port(), true));
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.status.end, ReceptionEnd::kTncClosed);
  EXPECT_EQ(run.status.tally.beacons, 0);
  EXPECT_TRUE(Contains(run.out, c.told)) << run.out;
  EXPECT_FALSE(Contains(run.out, "beacon 1:"));
  ExpectWhole(run.status, c.bytes);
}

INSTANTIATE_TEST_SUITE_P(Streams, LiveGarbageTest,
                         testing::Values(GarbageCase{"RandomBytes", RandomBytes(20000), "no frame yet, "},
                                         GarbageCase{"TextInsteadOfKiss", TextLines(), "no frame yet, "},
                                         GarbageCase{"NoiseBetweenFends", RandomBytes(20000, 8), "no beacon yet: "}),
                         [](const testing::TestParamInfo<GarbageCase>& param_info) { return param_info.param.name; });

// Every byte of a frame in a read of its own: the frame buffer and the escape state carry from
// read to read, so the frame is cut as a load of the recording cuts it.
TEST_F(LiveFaultTest, FrameSplitIntoOneByteReads) {
  const std::string capture = livetest::Generated(21, 2, true);
  ASSERT_LT(capture.size(), 5000u);
  KissServer tnc({ServerPart{capture}}, 3, {.max_piece = 1, .max_pause = std::chrono::milliseconds(0)});
  BeaconStore store;
  LiveReception reception(
      {.tnc = TncAddress::Tcp(QStringLiteral("127.0.0.1"), tnc.Port()), .record_dir = dir_.Path("."), .reconnect = false},
      formats_, {&store}, {});
  tnc.Player().WaitForReader([&](std::size_t sent) { return reception.Status().bytes == static_cast<std::int64_t>(sent); });
  reception.Start();
  ASSERT_TRUE(livetest::RunUntil([&] { return !reception.IsActive(); }));
  EXPECT_EQ(reception.Status().reads, static_cast<std::int64_t>(capture.size()));
  EXPECT_EQ(reception.Status().tally.beacons, 2);
  EXPECT_EQ(store.BeaconCount(), 2);
  ExpectWhole(reception.Status(), capture);
}

// The line drops in the middle of a frame and the TNC, reached again, starts afresh. The cut-off
// frame's bytes stay in the recording, and the decode goes on from them as a load does.
TEST_F(LiveFaultTest, DropMidFrameThenReconnect) {
  const std::string first = livetest::Generated(31, 4);
  const std::string second = livetest::Generated(32, 3);
  // Into the third frame's information field.
  const std::size_t cut = first.find('\xC0', first.find('\xC0', first.find('\xC0', 1) + 1) + 1) + 100;
  const std::string sent = first.substr(0, cut) + second;
  KissServer tnc({ServerPart{first.substr(0, cut)}, ServerPart{second}}, 8, {.max_piece = 200});
  std::string waiting_text;
  const LiveRun run = RunBatch(Tcp(tnc.Port(), false), [&](const LiveBatch& batch) {
    if (batch.Status().phase == ReceptionPhase::kWaiting && waiting_text.empty()) {
      waiting_text = ReceptionStatusText(batch.Status()).toStdString();
    }
    return tnc.Done() && batch.Status().bytes == static_cast<std::int64_t>(sent.size());
  });
  const std::string tnc_text = "127.0.0.1:" + std::to_string(tnc.Port());
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.status.connections, 2);
  EXPECT_TRUE(Contains(run.out, "connection to " + tnc_text + " dropped: the TNC closed the connection, reconnecting in 1 s\n"))
      << run.out;
  EXPECT_TRUE(Contains(run.out, "connected to " + tnc_text + " again\n")) << run.out;
  EXPECT_TRUE(Contains(waiting_text, tnc_text + ": the TNC closed the connection, reconnecting in 1 s; QIB2_")) << waiting_text;
  ExpectWhole(run.status, sent);
}

// The serial TNC disappears (the other end of the terminal closes, as a pulled adapter does):
// the reception says so and keeps trying, waiting longer each time.
TEST_F(LiveFaultTest, SerialDeviceDisappears) {
  const std::string capture = livetest::Generated(41, 6);
  const std::string sent = capture.substr(0, capture.size() / 2);
  livetest::PtyPair pty;
  ASSERT_TRUE(pty.IsOpen());
  std::vector<std::string> dropped;
  BeaconStore store;
  const LiveReception* watched = nullptr;
  LiveReception::Events events;
  events.dropped = [&] { dropped.push_back(ReceptionStatusText(watched->Status()).toStdString()); };
  LiveReception reception({.tnc = TncAddress::Serial(pty.Device()), .record_dir = dir_.Path("."), .reconnect = true}, formats_,
                          {&store}, events);
  watched = &reception;
  reception.Start();
  ASSERT_TRUE(livetest::RunUntil([&] { return reception.Status().phase == ReceptionPhase::kConnected; }))
      << reception.Status().problem.toStdString();
  livetest::ChunkPlayer player(4, {.max_piece = 64}, [&](std::span<const std::uint8_t> piece) { return pty.Write(piece); });
  player.Play(sent, 0, sent.size(), [&] {});
  ASSERT_TRUE(livetest::RunUntil([&] { return reception.Status().bytes == static_cast<std::int64_t>(sent.size()); }));
  // Held open until the end: the terminal's number stays taken, so no terminal another test opens
  // meanwhile can appear under the device's name when the reception tries it again.
  const int held = ::open(pty.Device().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  pty.CloseMaster();
  const bool both_told = livetest::RunUntil([&] { return dropped.size() == 2; }, std::chrono::seconds(5));
  ::close(held);
  ASSERT_TRUE(both_told);
  const std::string device = pty.Device().toStdString() + " at 9600 baud";
  EXPECT_TRUE(Contains(dropped[0], device + ": the device is gone, reconnecting in 1 s; QIB2_")) << dropped[0];
  EXPECT_TRUE(Contains(dropped[1], device + ": no such device, reconnecting in 2 s; QIB2_")) << dropped[1];
  reception.Stop();
  EXPECT_EQ(reception.Status().end, ReceptionEnd::kStopped);
  ExpectWhole(reception.Status(), sent);
}

struct FolderCase {
  const char* name;
  // Makes the folder in `scratch` (a small file system of the test's own) and returns its path,
  // or an empty text when this machine cannot make it.
  std::function<QString(const test::TempDir& dir, test::ScratchMount& scratch)> make;
  const char* told;
};

class LiveFolderTest : public LiveFaultTest, public testing::WithParamInterface<FolderCase> {};

TEST_P(LiveFolderTest, RecordingFolderThatCannotTakeIt) {
  test::ScratchMount scratch(1 << 20);
  const QString folder = GetParam().make(dir_, scratch);
  if (folder.isEmpty()) GTEST_SKIP() << scratch.Problem().toStdString();
  KissServer tnc({ServerPart{livetest::Generated(51, 3), false}}, 6);
  LiveRequest request = Tcp(tnc.Port(), false);
  request.record_dir = folder;
  const LiveRun run = RunBatch(request);
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.status.end, ReceptionEnd::kCannotRecord);
  EXPECT_TRUE(Contains(run.err, "qib2-decode: cannot record: ")) << run.err;
  EXPECT_TRUE(Contains(run.err, GetParam().told)) << run.err;
  EXPECT_FALSE(Contains(run.out, "beacon 1:")) << "nothing is decoded that is not recorded";
  if (QFileInfo(folder).isDir()) {
    EXPECT_TRUE(test::FilesIn(folder).isEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Folders, LiveFolderTest,
    testing::Values(FolderCase{"Missing", [](const test::TempDir& dir, test::ScratchMount&) { return dir.Path("missing"); },
                               "does not exist"},
                    FolderCase{
                        "AFile",
                        [](const test::TempDir& dir, test::ScratchMount&) { return dir.Write("plain-file", std::string("x")); },
                        "is not a folder"},
                    // Root writes through permission bits; only a read-only file system stops it.
                    FolderCase{"ReadOnlyFileSystem",
                               [](const test::TempDir&, test::ScratchMount& scratch) {
                                 return scratch.IsMounted() && scratch.MakeReadOnly() ? scratch.Root() : QString();
                               },
                               "Read-only file system"}),
    [](const testing::TestParamInfo<FolderCase>& param_info) { return param_info.param.name; });

// The disk fills up during the reception: it stops with a clear message, the recording keeps
// every byte that reached it, and the CSV its whole lines, each the batch command's line.
TEST_F(LiveFaultTest, DiskFillsUp) {
  test::ScratchMount disk(96 * 1024);
  if (!disk.IsMounted()) GTEST_SKIP() << disk.Problem().toStdString();
  const std::string capture = livetest::Generated(61, 400);
  KissServer tnc({ServerPart{capture, false}}, 7, {.max_piece = 4000});
  LiveRequest request = Tcp(tnc.Port(), false);
  request.record_dir = disk.Root();
  const LiveRun run = RunBatch(request);
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.status.end, ReceptionEnd::kCannotRecord);
  EXPECT_TRUE(Contains(run.err, "qib2-decode: cannot record: cannot write ")) << run.err;
  EXPECT_TRUE(Contains(run.err, "No space left on device")) << run.err;

  const std::string received = livetest::ReceivedBytesOf(run.status.recording);
  EXPECT_GT(received.size(), 0u);
  // The write cut short may have ended the recording inside a timestamp frame, which dates nothing.
  const std::size_t common = static_cast<std::size_t>(
      std::mismatch(received.begin(), received.end(), capture.begin(), capture.end()).first - received.begin());
  const bool whole = common == received.size();
  EXPECT_TRUE(whole || (received.size() - common < 19 && received.compare(common, 2, "\xC0\x09") == 0))
      << "the recording is not the start of what was sent";
  const std::string csv = test::ReadAll(run.status.csv);
  const std::string batch_csv = livetest::BatchCsvOf(run.status.recording);
  EXPECT_TRUE(csv.ends_with("\r\n")) << "a line cut short stayed in the CSV";
  EXPECT_TRUE(batch_csv.starts_with(csv)) << "the CSV is not the start of the batch command's";
  if (!run.status.csv_complete) {
    EXPECT_TRUE(Contains(run.out, ", CSV written to " + run.status.csv.toStdString() + " in part\n")) << run.out;
    EXPECT_TRUE(Contains(run.err, "writes it whole once the disk has room")) << run.err;
  } else {
    EXPECT_EQ(csv, batch_csv);
  }
}

}  // namespace
}  // namespace qib2
