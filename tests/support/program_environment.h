#pragma once
// The environment of a program a test runs: the C locale in UTF-8 (Qt 6.8 warns on stderr in any
// other), and the data and configuration folders under `home`, so that the run neither reads the
// user's saved settings nor writes the user's queue.

#include <QDir>
#include <QProcessEnvironment>
#include <QString>

namespace qib2::test {

inline QProcessEnvironment ProgramEnvironment(const QString& home) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
  environment.insert(QStringLiteral("XDG_DATA_HOME"), QDir(home).filePath(QStringLiteral("data")));
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(home).filePath(QStringLiteral("config")));
  return environment;
}

}  // namespace qib2::test
