#pragma once
// qib2-decode run as the user runs it, in the C locale, with a configuration folder of its own
// (`config_home`, or an empty one): what the user saved never reaches a test. The test's event
// loop keeps running meanwhile, so a TNC the test serves on 127.0.0.1 can feed the program.

#include <QProcess>
#include <QTemporaryDir>
#include <QStringList>
#include <chrono>
#include <string>

#include "support/live_support.h"

namespace qib2::archivetest {

struct ProgramRun {
  int exit_code = -1;  // -1 as well when it did not end normally
  std::string out;
  std::string err;
};

inline ProgramRun Decode(const QStringList& arguments, std::chrono::milliseconds limit = std::chrono::seconds(120),
                         const QString& config_home = {}) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
  const QTemporaryDir own_config;
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config_home.isEmpty() ? own_config.path() : config_home);
  process.setProcessEnvironment(environment);
  process.start(QStringLiteral(QIB2_DECODE_PROGRAM), arguments);
  if (!process.waitForStarted()) return {};
  if (!livetest::RunUntil([&] { return process.state() == QProcess::NotRunning; }, limit)) process.kill();
  process.waitForFinished();
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput().toStdString(),
          process.readAllStandardError().toStdString()};
}

}  // namespace qib2::archivetest
