#pragma once
// Runs another program to its end and measures it from outside: wall time and the peak memory
// the kernel accounted to it. The window's load and the batch command are timed the same way,
// each in a fresh process, so neither inherits the other's warm heap.

#include <string>
#include <vector>

namespace qib2::bench {

struct ChildRun {
  bool ok = false;  // started, and ended with exit code 0
  double wall_seconds = 0;
  double cpu_seconds = 0;  // user and system, all its threads
  long max_rss_kb = 0;
  std::string error;
};

// `args[0]` is the program's path. Its standard output goes to `stdout_path` (or /dev/null when
// empty); its standard error stays the caller's.
ChildRun RunChild(const std::vector<std::string>& args, const std::string& stdout_path = {});

}  // namespace qib2::bench
