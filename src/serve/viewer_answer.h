#pragma once
// What the dashboard answers a viewer: made on the viewers' thread, written on the server's.

#include <QByteArray>
#include <QString>

namespace qib2 {

struct ViewerAnswer {
  int status = 200;
  QByteArray body;
  QByteArray type;         // Content-Type
  QString file;            // a finished file to send instead of `body`, removed once opened
  QByteArray disposition;  // Content-Disposition, for a download
};

// A plain text answer with `status`, for errors.
ViewerAnswer TextAnswer(int status, const QString& text);
ViewerAnswer JsonAnswer(QByteArray json);

}  // namespace qib2
