// Helpers for the data-file tests: the exit code and report of an ending, and the ending of a
// body run in a forked child (for resource limits that must not touch the test process).
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <string>

#include "door/runtime/ending.h"

namespace bk {

struct Ending {
  int code;            // -1 when the body returned
  std::string report;  // what went to stderr
};

inline Ending EndingOf(const std::function<void()>& body) {
  ::testing::internal::CaptureStderr();
  bool returned = false;
  const int code = RunUntilExit([&] {
    body();
    returned = true;
  });
  return {returned ? -1 : code, ::testing::internal::GetCapturedStderr()};
}

// Runs body in a child whose files may grow to at most max_file_bytes; returns its exit code.
inline int ExitCodeWithFileLimit(rlim_t max_file_bytes, const std::function<void()>& body) {
  pid_t pid = fork();
  if (pid == 0) {
    std::freopen("/dev/null", "w", stderr);
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {max_file_bytes, max_file_bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
    _exit(RunUntilExit(body));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace bk
