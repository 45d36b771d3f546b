// The door's log on Linux: O_APPEND writes under an fcntl lock, syslog(3), localtime_r.
#include "platform/log_sink.h"

#include <fcntl.h>
#include <sys/types.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace bk {
namespace {

// Locks or unlocks the whole file; the lock only orders the appends, so a file system that
// grants none (ENOLCK) still gets the line.
void SetWholeFileLock(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  while (fcntl(fd, F_SETLKW, &lock) != 0 && errno == EINTR) {
  }
}

}  // namespace

bool AppendLogLine(const std::string& path, std::string_view line) {
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return false;
  SetWholeFileLock(fd, F_WRLCK);
  ssize_t written = -1;
  do {
    written = write(fd, line.data(), line.size());
  } while (written < 0 && errno == EINTR);
  SetWholeFileLock(fd, F_UNLCK);
  const bool closed = close(fd) == 0;
  return closed && written == static_cast<ssize_t>(line.size());
}

void SystemLogLine(std::string_view text, bool error) {
  // No LOG_CONS: without a daemon the line must not land on the system console instead.
  openlog("boardkeep", LOG_PID, LOG_USER);
  syslog(error ? LOG_ERR : LOG_NOTICE, "%.*s", static_cast<int>(text.size()), text.data());
  closelog();
}

std::string LocalTimestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return "0000-00-00 00:00:00";
  char text[32];
  const size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return std::string(text, n);
}

int ProcessId() { return static_cast<int>(getpid()); }

}  // namespace bk
