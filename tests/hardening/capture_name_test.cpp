// Capture names a user really has: blanks, letters beyond ASCII, several dots, dots in folder
// names. The exports land beside the capture under the base name, and the capture stays as it was.

#include <QDir>
#include <gtest/gtest.h>

#include "hardening_support.h"

namespace qib2 {
namespace {

TEST(CaptureNameTest, ExportsLandBesideTheCaptureUnderItsBaseName) {
  struct Case {
    const char* capture;  // relative to a fresh folder, UTF-8
    const char* base;     // what the exports are named, without the extension
  };
  const Case cases[] = {
      {"pass one.kss", "pass one"},
      {"Überflug Küste.kss", "Überflug Küste"},
      {"пролёт/сеанс 3.kss", "пролёт/сеанс 3"},
      {"pass.2013.06.10.kss", "pass"},
      {"sat.v2/pass1.kss", "sat.v2/pass1"},
      {"station 1.2.3/pass one.2013.kss", "station 1.2.3/pass one"},
      {"no extension", "no extension"},
      {".hidden.kss", ".hidden"},
      {"trailing dot.", "trailing dot"},
  };
  const std::string bytes = test::GeneratedCapture(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capture);
    test::TempDir dir;
    const QString capture = dir.Path(QString::fromUtf8(c.capture));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(capture).path()));
    ASSERT_FALSE(dir.Write(QString::fromUtf8(c.capture), bytes).isEmpty());
    const QString base = dir.Path(QString::fromUtf8(c.base));

    const test::BatchRun run = test::RunBatchOn(capture, true);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(run.out.starts_with(capture.toStdString() + ": 3 beacons in ")) << run.out;
    EXPECT_TRUE(test::Contains(run.out, ", CSV written to " + (base + ".csv").toStdString() + ", report written to " +
                                            (base + ".tlm").toStdString() + "\n"))
        << run.out;
    EXPECT_TRUE(test::Exists(base + ".csv"));
    EXPECT_TRUE(test::Exists(base + ".tlm"));
    EXPECT_EQ(test::ReadAll(capture), bytes);
  }
}

}  // namespace
}  // namespace qib2
