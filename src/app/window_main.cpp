// qib2-decoder: the desktop window. An optional capture path (what a file manager's "open with"
// passes) is loaded as if File > Open had chosen it, once the window is on screen; --archive opens
// an archive as File > Open Archive... does.

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>
#include <cstdio>

#include "archive/archive_location.h"
#include "ui/assets.h"
#include "ui/main_window.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("qib2-decoder"));
  QApplication::setOrganizationName(QStringLiteral("qib2-decoder"));  // settings in ~/.config/qib2-decoder/
  QApplication::setApplicationVersion(QStringLiteral(QIB2_VERSION));
  QApplication::setWindowIcon(qib2::ui::ProgramIcon());

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Shows the telemetry beacons of a QIB-2 capture file."));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addPositionalArgument(QStringLiteral("CAPTURE"), QStringLiteral("Capture file to load at start."),
                               QStringLiteral("[CAPTURE]"));
  const QCommandLineOption archive(QStringLiteral("archive"),
                                   QStringLiteral("Open the archive <ARCHIVE> at start: a SQLite file or "
                                                  "postgresql://user@host:port/dbname (the password from PGPASSWORD "
                                                  "or ~/.pgpass)."),
                                   QStringLiteral("ARCHIVE"));
  parser.addOption(archive);
  parser.process(app);
  if (parser.isSet(archive) && !parser.positionalArguments().isEmpty()) {
    std::fputs("qib2-decoder: give a capture or --archive, not both (see --help)\n", stderr);
    return 1;
  }

  qib2::ui::MainWindow form;
  form.show();
  const QStringList captures = parser.positionalArguments();
  if (parser.isSet(archive)) {
    const QString location = parser.value(archive);
    QTimer::singleShot(0, &form, [&form, location] { form.OpenArchive(location); });
  } else if (!captures.isEmpty()) {
    const QString path = captures.front();
    // A file manager opens an archive file with the program as it opens a capture.
    QTimer::singleShot(0, &form, [&form, path] { qib2::IsSqliteFile(path) ? form.OpenArchive(path) : form.OpenCapture(path); });
  }
  return QApplication::exec();
}
