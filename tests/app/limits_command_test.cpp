// qib2-decode --limits run as the user runs it, in the C locale: what it prints, the report it
// writes and its exit status, over captures and over an archive.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QProcess>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace qib2 {
namespace {

struct ProgramRun {
  int exit_code = -1;
  std::string out, err;
};

ProgramRun Decode(const QStringList& arguments) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // C.UTF-8: Qt 6.8 warns on its error stream under a locale that is not UTF-8.
  environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
  process.setProcessEnvironment(environment);
  process.start(QStringLiteral(QIB2_DECODE_PROGRAM), arguments);
  if (!process.waitForFinished(120'000)) process.kill();
  process.waitForFinished();
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput().toStdString(),
          process.readAllStandardError().toStdString()};
}

constexpr std::int32_t kStart = 1'362'925'325;  // 2013-03-10 14:22:05

// Channel 113 decodes byte 211 as byte * 0.032 V: 99 is 3.168 V, 100 exactly 3.2 V, 151 4.832 V.
test::Bytes Capture(const std::vector<int>& bytes_113) {
  std::vector<test::BeaconBytes> beacons;
  for (std::size_t i = 0; i < bytes_113.size(); ++i) {
    beacons.push_back(test::BeaconBytes()
                          .I32(29, kStart + 30 * static_cast<std::int32_t>(i))
                          .Byte(211, static_cast<std::uint8_t>(bytes_113[i])));
  }
  return test::Capture(beacons);
}

std::string Time(int beacon) { return TextFormats(test::CLocale()).DateTimeText(kStart + 30 * (beacon - 1)); }

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class LimitsCommandTest : public testing::Test {
 protected:
  void SetUp() override {
    limits_ = dir_.Write(QStringLiteral("qib2.limits"), std::string("# rails\n113 3.2 3.84 4.8 5.44  # 5 V\n"));
    // Beacons 1..5: ok, yellow high, red low on the threshold, red low below it, ok.
    red_ = dir_.Write(QStringLiteral("red.kss"), Capture({130, 151, 100, 99, 130}));
    yellow_ = dir_.Write(QStringLiteral("yellow.kss"), Capture({130, 151, 150, 130}));
  }
  std::string P(const QString& path) const { return path.toStdString(); }

  test::TempDir dir_;
  QString limits_, red_, yellow_;
};

TEST_F(LimitsCommandTest, PrintsEachChannelOutOfLimitsAndExitsWith3ForRed) {
  const QString report = dir_.Path(QStringLiteral("limits.csv"));
  const ProgramRun run = Decode({QStringLiteral("--limits"), limits_, QStringLiteral("--limits-report"), report, red_, yellow_});
  EXPECT_EQ(run.exit_code, 3) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string red_line = P(red_) + ": channel 113 5V Voltage(BB) [V]: RED, beacon 2 (" + Time(2) + ") to 4 (" + Time(4) +
                               "), 3 beacons, worst 3.17 V (red low limit 3" + ".2)\n";
  const std::string yellow_line = P(yellow_) + ": channel 113 5V Voltage(BB) [V]: yellow, beacon 2 (" + Time(2) + ") to 3 (" +
                                  Time(3) + "), 2 beacons, worst 4.83 V (yellow high limit 4.8)\n";
  EXPECT_EQ(run.out, P(red_) + ": 5 beacons in 5 frames, CSV written to " + P(dir_.Path(QStringLiteral("red.csv"))) + "\n" +
                         P(red_) + ": limits: 5 beacons checked, 1 channel out of limits, red limits crossed\n" + red_line +
                         P(yellow_) + ": 4 beacons in 4 frames, CSV written to " + P(dir_.Path(QStringLiteral("yellow.csv"))) +
                         "\n" + P(yellow_) + ": limits: 4 beacons checked, 1 channel out of limits\n" + yellow_line +
                         "limits report written to " + P(report) + "\n");
  EXPECT_EQ(test::ReadAll(report),
            "Source;Channel;Caption;Unit;First beacon;First FCPU time;Last beacon;Last FCPU time;Beacons;Worst value;"
            "Worst state;Limit;Red;\r\n" +
                P(red_) + ";113;5V Voltage(BB);V;2;" + Time(2) + ";4;" + Time(4) + ";3;3.17;red low;3.2;TRUE;\r\n" + P(yellow_) +
                ";113;5V Voltage(BB);V;2;" + Time(2) + ";3;" + Time(3) + ";2;4.83;yellow high;4.8;FALSE;\r\n");

  const ProgramRun quiet = Decode({QStringLiteral("--limits"), limits_, yellow_});
  EXPECT_EQ(quiet.exit_code, 0) << quiet.err;
  const ProgramRun within =
      Decode({QStringLiteral("--limits"), dir_.Write(QStringLiteral("wide.limits"), std::string("113 0 - - 9\n")), red_});
  EXPECT_EQ(within.exit_code, 0) << within.err;
  EXPECT_TRUE(Has(within.out, P(red_) + ": limits: 5 beacons checked, every channel within its limits\n")) << within.out;
}

TEST_F(LimitsCommandTest, AFailureOutranksARedLimit) {
  const ProgramRun missing = Decode({QStringLiteral("--limits"), limits_, red_, dir_.Path(QStringLiteral("missing.kss"))});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_TRUE(Has(missing.out, ": RED, beacon 2")) << missing.out;  // the red channel is still told
  EXPECT_TRUE(Has(missing.err, "missing.kss: cannot load")) << missing.err;

  const QString no_folder = dir_.Path(QStringLiteral("no/such/folder/limits.csv"));
  const ProgramRun unwritten = Decode({QStringLiteral("--limits"), limits_, QStringLiteral("--limits-report"), no_folder, red_});
  EXPECT_EQ(unwritten.exit_code, 1);
  EXPECT_TRUE(Has(unwritten.err, P(no_folder) + " not written: ")) << unwritten.err;
}

TEST_F(LimitsCommandTest, ABadLimitsFileIsNamedWithItsLineAndNothingIsDone) {
  const QString bad = dir_.Write(QStringLiteral("bad.limits"), std::string("# rails\n\n113 3.2 3.84 4.8\n"));
  const ProgramRun run = Decode({QStringLiteral("--limits"), bad, red_});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.err, "qib2-decode: " + P(bad) +
                         ":3: too few fields: a line is CHANNEL RED_LOW YELLOW_LOW YELLOW_HIGH "
                         "RED_HIGH [PERSISTENCE]\n");
  EXPECT_EQ(run.out, "");
  EXPECT_FALSE(test::Exists(dir_.Path(QStringLiteral("red.csv"))));

  const ProgramRun missing = Decode({QStringLiteral("--limits"), dir_.Path(QStringLiteral("none.limits")), red_});
  EXPECT_EQ(missing.exit_code, 2);
  EXPECT_TRUE(Has(missing.err, "limits file " + P(dir_.Path(QStringLiteral("none.limits"))) + ": ")) << missing.err;

  // What is no file is named at once, not waited on (a FIFO) nor read forever (a device).
  const QString fifo = dir_.Path(QStringLiteral("fifo.limits"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  for (const auto& [path, kind] : {std::pair{fifo, "a FIFO"}, std::pair{QStringLiteral("/dev/zero"), "a device"}}) {
    const ProgramRun refused = Decode({QStringLiteral("--limits"), path, red_});
    EXPECT_EQ(refused.exit_code, 2) << kind;
    EXPECT_TRUE(Has(refused.err, "limits file " + P(path) + ": it is " + kind + ", not a file")) << refused.err;
  }
  EXPECT_FALSE(test::Exists(dir_.Path(QStringLiteral("red.csv"))));
}

TEST_F(LimitsCommandTest, OptionsThatDoNotFitTogetherExitWith2) {
  const std::string capture_bytes = test::ReadAll(red_);
  const struct {
    QStringList arguments;
    std::string message;
  } cases[] = {
      {{QStringLiteral("--limits-report"), dir_.Path(QStringLiteral("r.csv")), red_}, "--limits-report goes with --limits"},
      {{QStringLiteral("--limits"), limits_, QStringLiteral("--live"), QStringLiteral("127.0.0.1:1")},
       "--limits with a reception goes with --alert-webhook"},
      {{QStringLiteral("--limits"), limits_, QStringLiteral("--archive"), dir_.Path(QStringLiteral("a.db")), red_},
       "--archive with --limits takes no capture files"},
      {{QStringLiteral("--limits"), limits_, QStringLiteral("--limits-report"), red_, red_}, "would overwrite " + P(red_)},
      {{QStringLiteral("--limits"), limits_, QStringLiteral("--limits-report"), limits_, red_}, "would overwrite " + P(limits_)},
  };
  for (const auto& c : cases) {
    const ProgramRun run = Decode(c.arguments);
    EXPECT_EQ(run.exit_code, 2) << c.message;
    EXPECT_TRUE(Has(run.err, c.message)) << run.err;
  }
  EXPECT_EQ(test::ReadAll(red_), capture_bytes);
  EXPECT_FALSE(test::Exists(dir_.Path(QStringLiteral("a.db"))));
}

TEST_F(LimitsCommandTest, ChecksAnArchiveWithinFromAndTo) {
  const QString archive = dir_.Path(QStringLiteral("passes.db"));
  ASSERT_EQ(Decode({QStringLiteral("--archive"), archive, red_}).exit_code, 0);

  const QString report = dir_.Path(QStringLiteral("archive-limits.csv"));
  const ProgramRun all = Decode(
      {QStringLiteral("--archive"), archive, QStringLiteral("--limits"), limits_, QStringLiteral("--limits-report"), report});
  EXPECT_EQ(all.exit_code, 3) << all.err;
  EXPECT_TRUE(Has(all.out, ": limits: 5 beacons checked, 1 channel out of limits, red limits crossed\n")) << all.out;
  EXPECT_TRUE(Has(all.out, ": channel 113 5V Voltage(BB) [V]: RED, beacon 2 (" + Time(2) + ") to 4 (" + Time(4) +
                               "), 3 beacons, worst 3.17 V (red low limit 3.2)\n"))
      << all.out;
  EXPECT_TRUE(
      Has(test::ReadAll(report), ";113;5V Voltage(BB);V;2;" + Time(2) + ";4;" + Time(4) + ";3;3.17;red low;3.2;TRUE;\r\n"));

  // Beacon 5 alone, after the red ones: within limits. The archive counts its beacons from 1.
  const ProgramRun last = Decode({QStringLiteral("--archive"), archive, QStringLiteral("--limits"), limits_,
                                  QStringLiteral("--from"), QStringLiteral("2013-03-10T14:24:05")});
  EXPECT_EQ(last.exit_code, 0) << last.err;
  EXPECT_TRUE(Has(last.out, ": limits: 1 beacons checked, every channel within its limits\n")) << last.out;

  const ProgramRun bad_time = Decode({QStringLiteral("--archive"), archive, QStringLiteral("--limits"), limits_,
                                      QStringLiteral("--to"), QStringLiteral("yesterday")});
  EXPECT_EQ(bad_time.exit_code, 2);
}

}  // namespace
}  // namespace qib2
