#pragma once
// Runs part of a test in a forked child: for process-wide settings that must not leak into the
// other tests (a file size limit, another user id) and for calls that might block for good.

#include <chrono>
#include <functional>

namespace qib2::test {

// The child's exit code (0..255), or 128 + the signal that ended it. A child still running after
// `timeout` is killed with SIGALRM, so a hang shows as 128 + SIGALRM instead of a stuck suite.
int RunInChild(const std::function<int()>& body, std::chrono::seconds timeout = std::chrono::seconds(60));

}  // namespace qib2::test
