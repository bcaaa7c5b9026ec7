#pragma once
// The limits file: one line per channel, fields separated by blanks or tabs,
//   CHANNEL RED_LOW YELLOW_LOW YELLOW_HIGH RED_HIGH [PERSISTENCE]
// with "-" for a threshold that is absent and PERSISTENCE 1 when left out; "#" starts a comment.
// Numbers are read as in the C locale ("3.135", "-40", "1e3"), whatever the user's locale.

#include <string>
#include <string_view>

#include "beacon/limits.h"

namespace qib2 {

struct LimitsParse {
  LimitsTable limits;  // by channel; empty on an error
  int error_line = 0;  // 1-based; 0 when the text was read whole
  std::string error;   // what is wrong on that line
};

LimitsParse ParseLimits(std::string_view text);

}  // namespace qib2
