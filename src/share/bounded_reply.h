#pragma once
// An HTTP answer read within bounds: at most `body_limit` bytes of its body are kept, and the
// whole exchange ends at `deadline` from the start. Qt's transfer timeout starts again with every
// byte, so a body that trickles in a byte at a time would hold a request for as long as the
// server likes, and a reply keeps all of a body in memory, however large.

#include <QByteArray>
#include <QNetworkReply>
#include <chrono>
#include <memory>

namespace qib2 {

struct ReplyLimits {
  qint64 body_limit = 64 * 1024;
  std::chrono::milliseconds deadline{std::chrono::seconds(30)};
};

struct BoundedBody {
  QByteArray kept;         // the first body_limit bytes
  bool cut = false;        // the body went on past them: the reply was ended there
  bool timed_out = false;  // the deadline ended the reply
};

// Reads `reply`'s body as it comes and ends the reply (abort, which finishes it) at either bound.
// The body the reply had is in what it returns, also once the reply is gone.
std::shared_ptr<const BoundedBody> BoundReply(QNetworkReply& reply, const ReplyLimits& limits);

}  // namespace qib2
