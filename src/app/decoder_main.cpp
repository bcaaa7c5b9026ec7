// qib2-decoder: the desktop window. An optional capture path (what a file manager's "open with"
// passes) is loaded as if File > Open had chosen it, once the window is on screen.

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include "ui/assets.h"
#include "ui/form1.h"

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
  parser.process(app);

  qib2::ui::Form1 form;
  form.show();
  const QStringList captures = parser.positionalArguments();
  if (!captures.isEmpty()) {
    const QString path = captures.front();
    QTimer::singleShot(0, &form, [&form, path] { form.OpenCapture(path); });
  }
  return QApplication::exec();
}
