// The main of the test programs that run Qt's event loop, sockets, serial ports, QProcess or Qt
// SQL: one application object for the whole run, made before any of them. Qt SQL needs it (Qt 6.8
// crashes without one where Qt 6.4 only warned).

#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
