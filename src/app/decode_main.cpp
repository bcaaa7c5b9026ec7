// qib2-decode: the window's load and export without a window.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>
#include <iostream>

#include "app/batch.h"

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("qib2-decode"));
  QCoreApplication::setApplicationVersion(QStringLiteral(QIB2_VERSION));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Decodes QIB-2 beacons from KISS capture files and writes <capture base name>.csv beside each "
      "capture, exactly as the window's File > Open does. Texts follow the locale of the environment "
      "(LC_ALL, LC_TIME, LC_NUMERIC, LANG)."));
  parser.addHelpOption();
  parser.addVersionOption();
  const QCommandLineOption tlm_option(QStringLiteral("tlm"),
                                      QStringLiteral("Also write the TLM report of beacon <N> (counting from 1)."),
                                      QStringLiteral("N"));
  parser.addOption(tlm_option);
  parser.addPositionalArgument(QStringLiteral("CAPTURE"), QStringLiteral("Capture files to decode."),
                               QStringLiteral("CAPTURE..."));
  parser.process(app);

  qib2::BatchRequest request;
  request.captures = parser.positionalArguments();
  if (request.captures.isEmpty()) {
    std::fputs("qib2-decode: no capture file given (see --help)\n", stderr);
    return 2;
  }
  if (parser.isSet(tlm_option)) {
    bool ok = false;
    const qlonglong n = parser.value(tlm_option).toLongLong(&ok);
    if (!ok || n < 1) {
      std::fputs("qib2-decode: --tlm takes a beacon number from 1 up\n", stderr);
      return 2;
    }
    request.tlm_beacon = n;
  }

  const qib2::TextFormats formats(QLocale::system());
  return qib2::RunBatch(request, formats, std::cout, std::cerr);
}
