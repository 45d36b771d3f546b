// Helpers for the data-file tests: the exit code and report of an ending, the ending of a body
// run in a forked child (for resource limits that must not touch the test process), and the
// sight of a process waiting for a lock.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "door/base/ending.h"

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

// True once some process waits for a lock on `path`: /proc/locks lists a waiter ("->") on its
// device and inode. False when `running` turns false first or the wait runs long.
template <typename StillRunning>
inline bool WaitForLockWaiter(const std::string& path, StillRunning running) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  char id[64];
  std::snprintf(id, sizeof id, " %02x:%02x:%llu ", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline && running()) {
    std::ifstream locks("/proc/locks");
    for (std::string entry; std::getline(locks, entry);) {
      if (entry.find("->") != std::string::npos && entry.find(id) != std::string::npos) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

}  // namespace bk
