// What the DOS stand-ins share: the Linux program found on PATH and run with no shell, and the
// caller's line kept clean of diagnostics. DOS paths resolve through the door's ResolvePath, from
// the folder the stand-in was started in (the folder "").
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace bk::compat {

inline bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The program `name` in the folders of PATH, "" when none holds it.
inline std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const size_t colon = dirs.find(':');
    // An empty entry means the current folder.
    const std::string_view entry = dirs.substr(0, colon);
    std::string candidate = entry.empty() ? std::string(".") : std::string(entry);
    candidate.append("/").append(name);
    struct stat st;
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (colon == std::string_view::npos) return "";
    dirs.remove_prefix(colon + 1);
  }
}

// True when standard error is the file standard output is: the caller's line, which must carry
// nothing but the transfer.
inline bool ErrorsGoToTheLine() {
  struct stat out, err;
  return fstat(1, &out) == 0 && fstat(2, &err) == 0 && out.st_dev == err.st_dev &&
         out.st_ino == err.st_ino && out.st_rdev == err.st_rdev;
}

// Runs `program` with `args` (argv[1..]) in folder `dir` ("" for this one) and waits: execv, no
// shell. Standard error goes nowhere when it is the line. Returns the exit status, 127 when the
// program could not be started, 128 + n for signal n.
inline int RunAndWait(const std::string& program, const std::vector<std::string>& args,
                      const std::string& dir) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const bool quiet_errors = ErrorsGoToTheLine();
  const pid_t pid = fork();
  if (pid < 0) return 127;
  if (pid == 0) {
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
    if (quiet_errors) {
      const int null_fd = open("/dev/null", O_WRONLY);
      if (null_fd >= 0) dup2(null_fd, 2);
    }
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 127;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 127;
}

}  // namespace bk::compat
