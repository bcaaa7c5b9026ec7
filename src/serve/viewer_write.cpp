#include "serve/viewer_write.h"

#include <QFile>
#include <QTimer>
#include <memory>

namespace qib2 {
namespace {

// Scripts and style sheets only from this server. The chart library positions and colours its
// parts through style attributes at run time (no markup of the page has one): those, which can
// run nothing, are let through, and nothing else inline.
constexpr char kPolicy[] =
    "default-src 'none'; script-src 'self'; style-src 'self'; style-src-elem 'self'; style-src-attr 'unsafe-inline'; "
    "img-src 'self' blob:; connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// A file goes out in pieces, each when the viewer has taken most of the one before: memory stays
// flat whatever the size of the export.
constexpr qint64 kPiece = 256 * 1024;

QByteArray CacheOf(const ViewerAnswer& answer) {
  // The page and its scripts change only with the program; the telemetry with every beacon.
  return answer.type.startsWith("application/json") || answer.type.startsWith("text/csv") || answer.status != 200
             ? QByteArrayLiteral("no-store")
             : QByteArrayLiteral("no-cache");
}

struct FileSend {
  HttpResponder responder;
  std::unique_ptr<QFile> file;
};

void SendPieces(const std::shared_ptr<FileSend>& send) {
  while (send->responder.Open() && send->responder.Unsent() < kPiece) {
    const QByteArray piece = send->file->read(kPiece);
    if (piece.isEmpty()) {
      send->responder.End();
      return;
    }
    send->responder.Write(piece);
  }
  // The next look once the viewer has taken some; a viewer gone ends it.
  if (send->responder.Open()) QTimer::singleShot(5, [send] { SendPieces(send); });
}

}  // namespace

QByteArray ViewerSecurityPolicy() { return QByteArray(kPolicy); }

HttpHeaders ViewerHeaders(const QByteArray& cache) {
  return {{"Content-Security-Policy", ViewerSecurityPolicy()},
          {"X-Content-Type-Options", "nosniff"},
          {"X-Frame-Options", "DENY"},
          {"Referrer-Policy", "no-referrer"},
          {"Cache-Control", cache}};
}

void WriteViewerAnswer(HttpResponder responder, const ViewerAnswer& answer) {
  HttpHeaders headers = ViewerHeaders(CacheOf(answer));
  if (!answer.disposition.isEmpty()) headers.emplace_back("Content-Disposition", answer.disposition);
  if (answer.file.isEmpty()) {
    responder.Send(answer.status, answer.body, answer.type, headers);
    return;
  }
  auto file = std::make_unique<QFile>(answer.file);
  const bool opened = file->open(QIODevice::ReadOnly);
  // Open, the file is read to its end whatever its name does; no one else gets it by name.
  QFile::remove(answer.file);
  if (!opened) {
    const ViewerAnswer failed = TextAnswer(503, QStringLiteral("the export could not be read back"));
    responder.Send(failed.status, failed.body, failed.type, ViewerHeaders("no-store"));
    return;
  }
  responder.Start(answer.status, answer.type, headers);
  auto send = std::make_shared<FileSend>();
  send->responder = std::move(responder);
  send->file = std::move(file);
  SendPieces(send);
}

}  // namespace qib2
