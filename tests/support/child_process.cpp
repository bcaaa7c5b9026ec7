#include "support/child_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace qib2::test {

int RunInChild(const std::function<int()>& body, std::chrono::seconds timeout) {
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    std::signal(SIGALRM, SIG_DFL);
    alarm(static_cast<unsigned>(timeout.count()));
    // _exit: the child must not run the parent's exit handlers or flush its buffers twice.
    _exit(body());
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {}
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

}  // namespace qib2::test
