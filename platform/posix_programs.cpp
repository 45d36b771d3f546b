// Runs outside programs with fork and execv: the arguments reach the program as they are, with
// no shell between.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/programs.h"

namespace bk {
namespace {

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void StartChild(const char* path, char* const argv[], int stdio_fd, int report_fd,
                             int open_max, const char* folder) {
  if (*folder != '\0' && chdir(folder) != 0) {
    int err = errno;
    ssize_t ignored = write(report_fd, &err, sizeof err);
    (void)ignored;
    _exit(127);
  }
  if (stdio_fd >= 0) {
    for (int target = 0; target <= 2; ++target) {
      if (stdio_fd != target && dup2(stdio_fd, target) < 0) break;
    }
    if (stdio_fd > 2) close(stdio_fd);
    // Transfer programs need blocking reads and writes on the line.
    int flags = fcntl(0, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK)) fcntl(0, F_SETFL, flags & ~O_NONBLOCK);
  }
  // The program gets the standard streams and nothing else: a caller's socket, the sysop's
  // terminal or a data file open in the door must not outlive the door in a program's
  // background job. The exec closes them all.
  if (close_range(3, ~0u, CLOSE_RANGE_CLOEXEC) != 0) {
    for (int fd = 3; fd < open_max; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  // The door ignores these; the program should not inherit that.
  for (int sig : {SIGPIPE, SIGINT, SIGQUIT}) signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execv(path, argv);
  int err = errno;
  ssize_t ignored = write(report_fd, &err, sizeof err);
  (void)ignored;
  _exit(127);
}

class IgnoreWhileWaiting {
 public:
  IgnoreWhileWaiting() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &saved_int_);
    sigaction(SIGQUIT, &ignore, &saved_quit_);
  }
  ~IgnoreWhileWaiting() {
    sigaction(SIGINT, &saved_int_, nullptr);
    sigaction(SIGQUIT, &saved_quit_, nullptr);
  }

 private:
  struct sigaction saved_int_ {};
  struct sigaction saved_quit_ {};
};

class PosixPrograms final : public Programs {
 public:
  using Programs::Run;
  int Run(const std::string& given_path, const std::vector<std::string>& args, int stdio_fd,
          const std::string& folder) override {
    // A relative program path names the file from the door's directory, not the child's.
    std::string path = given_path;
    if (!folder.empty() && !path.empty() && path[0] != '/') {
      std::error_code err;
      const std::filesystem::path absolute = std::filesystem::absolute(path, err);
      if (!err) path = absolute.string();
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    // The descriptor limit, for closing descriptors in the child where close_range is missing.
    const long limit = sysconf(_SC_OPEN_MAX);
    const int open_max = limit > 0 && limit < 65536 ? static_cast<int>(limit) : 65536;
    // The child writes its exec error here; a successful exec closes it unwritten.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return -1;
    // Ctrl-C or Ctrl-\ typed to a program on the sysop's terminal reaches the door too (one
    // foreground process group); like system(), the door ignores them while it waits.
    IgnoreWhileWaiting ignore;
    pid_t pid = fork();
    if (pid < 0) {
      close(report[0]);
      close(report[1]);
      return -1;
    }
    if (pid == 0) {
      StartChild(path.c_str(), argv.data(), stdio_fd, report[1], open_max, folder.c_str());
    }
    close(report[1]);
    int exec_error = 0;
    ssize_t got;
    do {
      got = read(report[0], &exec_error, sizeof exec_error);
    } while (got < 0 && errno == EINTR);
    close(report[0]);

    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) return -1;
    }
    if (got == static_cast<ssize_t>(sizeof exec_error)) return -1;  // never started
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);  // as a shell reports it
    return -1;
  }
};

}  // namespace

std::unique_ptr<Programs> NewPosixPrograms() { return std::make_unique<PosixPrograms>(); }

}  // namespace bk
