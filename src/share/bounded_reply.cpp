#include "share/bounded_reply.h"

#include <QTimer>
#include <algorithm>

namespace qib2 {

std::shared_ptr<const BoundedBody> BoundReply(QNetworkReply& reply, const ReplyLimits& limits) {
  auto body = std::make_shared<BoundedBody>();
  const qint64 limit = std::max<qint64>(0, limits.body_limit);
  QNetworkReply* const watched = &reply;
  const auto take = [watched, body, limit] {
    if (body->cut || !watched->isOpen()) return;
    // One byte past the limit tells a body that goes on from one that ends there.
    body->kept += watched->read(limit + 1 - body->kept.size());
    if (body->kept.size() <= limit) return;
    body->kept.truncate(limit);
    body->cut = true;
    watched->abort();
  };
  QObject::connect(watched, &QNetworkReply::readyRead, watched, take);
  // Whatever came with the last bytes, before the reply's finished is handled.
  QObject::connect(watched, &QNetworkReply::finished, watched, take);
  auto* deadline = new QTimer(watched);
  deadline->setSingleShot(true);
  QObject::connect(deadline, &QTimer::timeout, watched, [watched, body] {
    if (watched->isFinished()) return;
    body->timed_out = true;
    watched->abort();
  });
  deadline->start(limits.deadline);
  return body;
}

}  // namespace qib2
