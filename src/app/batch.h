#pragma once
// The batch command: loads captures exactly as File > Open does and writes their exports.

#include <QStringList>
#include <cstdint>
#include <optional>
#include <ostream>

#include "texts/text_formats.h"

namespace qib2 {

struct BatchRequest {
  QStringList captures;
  std::optional<std::int64_t> tlm_beacon;  // also write the report of this beacon
  bool summary = false;                    // also print what each load found
};

// Loads every capture; writes one line per capture to `out` and problems to `err`. Returns the
// process exit code: 0 when every capture loaded and every file was written, 1 otherwise.
int RunBatch(const BatchRequest& request, const TextFormats& formats, std::ostream& out, std::ostream& err);

}  // namespace qib2
