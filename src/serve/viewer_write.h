#pragma once
// How a viewer's answers go out: every one with the headers that keep a page of this server from
// running anything it did not serve itself (a Content-Security-Policy without inline scripts or
// styles, no sniffing of types, no framing), as a whole body or, for a file, streamed.

#include "serve/http_connection.h"
#include "serve/http_request.h"
#include "serve/viewer_answer.h"

namespace qib2 {

// The Content-Security-Policy of every answer to a viewer.
QByteArray ViewerSecurityPolicy();
// The headers of every answer to a viewer, with `cache` as its Cache-Control.
HttpHeaders ViewerHeaders(const QByteArray& cache);

// Writes `answer` whole: its body, or its file (removed from its folder once open), which goes
// out a piece at a time as the viewer takes it.
void WriteViewerAnswer(HttpResponder responder, const ViewerAnswer& answer);

}  // namespace qib2
