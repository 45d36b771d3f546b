// What the DOS stand-ins share: DOS paths found on Linux without regard to letter case, the Linux
// program found on PATH and run with no shell, and the caller's line kept clean of diagnostics.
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

namespace bk::compat {

inline bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The entry of `dir` spelled `name` in any letter case; `name` itself when there is none.
inline std::string FindIgnoringCase(const std::string& dir, const std::string& name) {
  struct stat st;
  const std::string as_given = dir.empty() ? name : dir + "/" + name;
  if (name == "." || name == ".." || lstat(as_given.c_str(), &st) == 0) return name;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return name;
  std::string found = name;
  bool have = false;
  while (struct dirent* entry = readdir(d)) {
    if (SameIgnoringCase(entry->d_name, name) && (!have || found > entry->d_name)) {
      found = entry->d_name;  // the first in byte order, so the choice is always the same
      have = true;
    }
  }
  closedir(d);
  return found;
}

// A DOS path as a Linux path: backslashes separate, "X:" maps through BOARDKEEP_DRIVE_X (default
// the folder drive_x), every component is found without regard to case; "/..." stays as it is.
inline std::string ResolveDosPath(std::string_view path) {
  if (!path.empty() && path[0] == '/') return std::string(path);
  std::string resolved;
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
    const char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
    const char* mapped = std::getenv((std::string("BOARDKEEP_DRIVE_") + drive).c_str());
    resolved = mapped != nullptr && *mapped != '\0'
                   ? mapped
                   : std::string("drive_") + static_cast<char>(std::tolower(drive));
    path.remove_prefix(2);
  }
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = path.size();
    const std::string part(path.substr(start, end - start));
    if (!part.empty()) {
      const std::string found = FindIgnoringCase(resolved, part);
      resolved = resolved.empty() ? found : resolved + "/" + found;
    }
    start = end + 1;
  }
  return resolved.empty() ? "." : resolved;
}

// The program `name` in the folders of PATH, "" when none holds it.
inline std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const size_t colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + name;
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
