#pragma once
// A date-time typed by a person (the archive command's --from and --to) as an FCPU time.

#include <QString>
#include <cstdint>
#include <optional>

namespace qib2 {

// An FCPU date-time in UTC, ISO 8601: "2013-03-10T14:22:05", "2013-03-10 14:22:05", "2013-03-10"
// (midnight), with an optional "Z". Nothing when the text is none, or outside the FCPU clock.
std::optional<std::int32_t> ParseFcpuDateTime(const QString& text);

}  // namespace qib2
