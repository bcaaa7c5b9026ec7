// The window tests need one QApplication for the whole run, made before any widget.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

namespace {

// The offscreen platform's screens: the first, where windows open, as large as a desktop where
// the main window fits at its design size; then a laptop's, a full HD, a 4K and a netbook's screen side by
// side for the tests of the window on those.
constexpr char kScreens[] = R"({"screens": [
  {"name": "desktop", "x": 0, "y": 0, "width": 1600, "height": 1200},
  {"name": "laptop", "x": 1600, "y": 0, "width": 1366, "height": 768},
  {"name": "full-hd", "x": 2966, "y": 0, "width": 1920, "height": 1080},
  {"name": "4k", "x": 4886, "y": 0, "width": 3840, "height": 2160},
  {"name": "netbook", "x": 8726, "y": 0, "width": 1024, "height": 600}]})";

}  // namespace

int main(int argc, char** argv) {
  const QTemporaryDir platform_config;
  const QString screens = platform_config.filePath(QStringLiteral("screens.json"));
  QFile file(screens);
  if (file.open(QIODevice::WriteOnly)) file.write(kScreens);
  file.close();
  // Test discovery runs the binary outside ctest's environment.
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (platform.isEmpty() || platform == "offscreen") {
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screens.toLocal8Bit());
  }
  // A window made without settings of its own keeps them here, never in the user's home.
  const QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
  // Nor a share queue in the user's data folder.
  const QTemporaryDir data;
  qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
