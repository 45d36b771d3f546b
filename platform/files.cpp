// Files on Linux as the door names them: DOS paths resolved without regard to letter case, and
// single record transfers that report the DOS error number of a failure.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace bk {
namespace {

struct ErrnoCode {
  int err;
  int dos;
};

// EIO is decided by the direction of the transfer, and so is every errno not listed here.
constexpr ErrnoCode kErrnoCodes[] = {
    {ENOENT, kDosFileNotFound}, {ENOTDIR, kDosPathNotFound},    {ENAMETOOLONG, kDosPathNotFound},
    {ELOOP, kDosPathNotFound},  {EMFILE, kDosTooManyOpenFiles}, {ENFILE, kDosTooManyOpenFiles},
    {EACCES, kDosAccessDenied}, {EPERM, kDosAccessDenied},      {EROFS, kDosAccessDenied},
    {EISDIR, kDosAccessDenied}, {ETXTBSY, kDosAccessDenied},    {EBADF, kDosInvalidHandle},
    {EXDEV, kDosNotSameDevice}, {ENOSPC, kDosWriteError},       {EDQUOT, kDosWriteError},
    {EFBIG, kDosWriteError},
};

// Opening to look, or to read a file whose kind is not known yet: a FIFO opens at once instead of
// waiting for a writer, and a terminal never becomes the door's controlling one. On a regular
// file O_NONBLOCK changes nothing.
constexpr int kProbeFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

FileStatus Failed(const char* operation, bool writing) {
  return FileStatus{DosErrorFromErrno(errno, writing), operation};
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The first entry of `dir` ("" for the process's working directory) in byte order, so that the
// choice is stable, whose name differs from `name` only in letter case; "" when there is none.
std::string EntryIgnoringCase(const std::string& dir, std::string_view name) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return "";
  std::string first;
  while (struct dirent* entry = readdir(d)) {
    if (SameIgnoringCase(entry->d_name, name) && (first.empty() || entry->d_name < first)) {
      first = entry->d_name;
    }
  }
  closedir(d);
  return first;
}

// The entry of `dir` named `name`: the exact spelling when it exists, else the entry that differs
// only in letter case, else `name` itself.
std::string FindEntry(const std::string& dir, const std::string& name) {
  if (name == "." || name == "..") return name;
  if (Exists(dir.empty() ? name : dir + "/" + name)) return name;
  std::string other = EntryIgnoringCase(dir, name);
  return other.empty() ? name : other;
}

std::string DriveRoot(const std::string& folder, char letter) {
  char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  std::string var = std::string("BOARDKEEP_DRIVE_") + upper;
  if (const char* mapped = std::getenv(var.c_str()); mapped != nullptr && *mapped != '\0') {
    return PathInFolder(folder, mapped);
  }
  return PathInFolder(
      folder,
      std::string("drive_") + static_cast<char>(std::tolower(static_cast<unsigned char>(letter))));
}

}  // namespace

int DosErrorFromErrno(int err, bool writing) {
  for (const ErrnoCode& code : kErrnoCodes) {
    if (code.err == err) return code.dos;
  }
  return writing ? kDosWriteError : kDosReadError;
}

std::string PathInFolder(const std::string& folder, std::string_view path) {
  if (folder.empty() || (!path.empty() && path[0] == '/')) return std::string(path);
  if (path.empty()) return folder;
  return folder.back() == '/' ? folder + std::string(path) : folder + "/" + std::string(path);
}

std::string ResolvePath(const std::string& folder, std::string_view path) {
  std::string resolved;
  if (!path.empty() && (path[0] == '/' || path[0] == '\\')) {
    resolved.push_back('/');
  } else if (path.size() >= 2 && path[1] == ':' &&
             std::isalpha(static_cast<unsigned char>(path[0]))) {
    resolved = DriveRoot(folder, path[0]);
    path.remove_prefix(2);
  } else {
    resolved = folder;
  }
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = path.size();
    std::string part(path.substr(start, end - start));
    if (!part.empty()) {
      std::string found = FindEntry(resolved, part);
      if (resolved.empty()) {
        resolved = found;
      } else {
        if (resolved.back() != '/') resolved.push_back('/');
        resolved += found;
      }
    }
    start = end + 1;
  }
  return resolved.empty() ? "." : resolved;
}

std::string DataFilePath(const std::string& folder, std::string_view name) {
  return PathInFolder(folder, FindEntry(folder, std::string(name)));
}

std::string FindFileInFolder(const std::string& dir, std::string_view name) {
  std::string base = dir.empty() ? "." : dir;
  if (base.back() != '/') base.push_back('/');
  std::string exact = base + std::string(name);
  if (FileExists(exact)) return exact;
  const std::string other = EntryIgnoringCase(base, name);
  return other.empty() ? exact : base + other;
}

bool FileExists(const std::string& path) { return ProbeFile(path).ok(); }

bool IsSpecialFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

std::FILE* OpenRegularFile(const std::string& path, bool* special) {
  *special = IsSpecialFile(path);
  if (*special) return nullptr;
  // Checked again on the open file, which might have been put in place after the look above.
  int fd = open(path.c_str(), kProbeFlags);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *special = true;
    close(fd);
    return nullptr;
  }
  std::FILE* file = fdopen(fd, "rb");
  if (file == nullptr) close(fd);
  return file;
}

bool DescriptorOpen(int fd) { return fd >= 0 && fcntl(fd, F_GETFD) >= 0; }

FileStatus ProbeFile(const std::string& path) {
  int fd = open(path.c_str(), kProbeFlags);
  if (fd < 0) return Failed("open", false);
  // A folder opens on Linux but never as a DOS file.
  struct stat st;
  bool folder = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  close(fd);
  if (folder) return FileStatus{kDosAccessDenied, "open"};
  return {};
}

FileStatus ReadAt(const std::string& path, int64_t offset, void* buf, size_t n) {
  int fd = open(path.c_str(), kProbeFlags);
  if (fd < 0) return Failed("open", false);
  // Only a regular file holds records: a FIFO or a device in its place is never read.
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return FileStatus{kDosAccessDenied, "open"};
  }
  FileStatus status;
  size_t done = 0;
  while (done < n) {
    ssize_t got = pread(fd, static_cast<char*>(buf) + done, n - done, offset + done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      status = Failed("read", false);
      break;
    }
    if (got == 0) {
      status = FileStatus{kDosReadError, "read"};
      break;
    }
    done += static_cast<size_t>(got);
  }
  if (close(fd) != 0 && status.ok()) status = Failed("close", false);
  return status;
}

FileStatus WriteAt(const std::string& path, int64_t offset, const void* buf, size_t n) {
  int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return Failed("open", true);
  struct stat before;
  const bool sized = fstat(fd, &before) == 0;
  FileStatus status;
  size_t done = 0;
  while (done < n) {
    ssize_t put = pwrite(fd, static_cast<const char*>(buf) + done, n - done, offset + done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) {
      status = Failed("write", true);
      break;
    }
    done += static_cast<size_t>(put);
  }
  // A full disk or the file size limit can stop an append part of the way: the part that went
  // out is cut off again, so the file never ends in a fragment of a record.
  // When the cut fails too the report stays the write's own failure.
  if (!status.ok() && sized && offset + static_cast<int64_t>(done) > before.st_size) {
    const int cut = ftruncate(fd, std::max<int64_t>(before.st_size, offset));
    static_cast<void>(cut);
  }
  if (close(fd) != 0 && status.ok()) status = Failed("close", true);
  return status;
}

FileStatus ReadThrough(const std::string& path,
                       const std::function<bool(std::string_view)>& piece) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Failed("open", false);
  FileStatus status;
  char buf[16384];
  for (;;) {
    ssize_t got = read(fd, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      status = Failed("read", false);
      break;
    }
    if (got == 0 || !piece(std::string_view(buf, static_cast<size_t>(got)))) break;
  }
  if (close(fd) != 0 && status.ok()) status = Failed("close", false);
  return status;
}

FileStatus ReadRegularFile(const std::string& path, size_t most,
                           const std::function<bool(std::string_view)>& piece,
                           ReadRefusal* refusal) {
  *refusal = ReadRefusal::kNone;
  // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer, and is then refused.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Failed("open", false);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    *refusal = ReadRefusal::kNotRegular;
    return FileStatus{kDosReadError, "read"};
  }
  FileStatus status;
  char buf[16384];
  size_t total = 0;
  for (;;) {
    // One byte past the bound tells a file that ends exactly there from one that goes on.
    const size_t want = std::min(sizeof buf, most + 1 - total);
    ssize_t got = read(fd, buf, want);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      status = Failed("read", false);
      break;
    }
    if (got == 0) break;
    size_t n = static_cast<size_t>(got);
    const bool over = total + n > most;
    if (over) n = most - total;
    total += n;
    if (!piece(std::string_view(buf, n))) break;
    if (over) {
      *refusal = ReadRefusal::kTooLong;
      status = FileStatus{kDosReadError, "read"};
      break;
    }
  }
  if (close(fd) != 0 && status.ok()) status = Failed("close", false);
  return status;
}

FileStatus CreateEmpty(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return Failed("create", true);
  if (close(fd) != 0) return Failed("close", true);
  return {};
}

FileStatus CreateNew(const std::string& path, bool* created) {
  *created = false;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno == EEXIST ? FileStatus{} : Failed("create", true);
  *created = true;
  if (close(fd) != 0) return Failed("close", true);
  return {};
}

FileStatus Size(const std::string& path, int64_t* size) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Failed("open", false);
  struct stat st;
  FileStatus status;
  if (fstat(fd, &st) != 0) {
    status = Failed("size", false);
  } else {
    *size = st.st_size;
  }
  if (close(fd) != 0 && status.ok()) status = Failed("close", false);
  return status;
}

FileStatus EraseFile(const std::string& path) {
  if (unlink(path.c_str()) != 0) return Failed("erase", true);
  return {};
}

FileStatus RenameOver(const std::string& from, const std::string& to) {
  if (rename(from.c_str(), to.c_str()) != 0) return Failed("rename", true);
  return {};
}

FileStatus WriteWholeFile(const std::string& path, std::string_view text) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return Failed("create", true);
  FileStatus status;
  size_t done = 0;
  while (done < text.size()) {
    ssize_t put = write(fd, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      status = put < 0 ? Failed("write", true) : FileStatus{kDosWriteError, "write"};
      break;
    }
    done += static_cast<size_t>(put);
  }
  if (close(fd) != 0 && status.ok()) status = Failed("close", true);
  return status;
}

FileStatus PlaceIfAbsent(const std::string& from, const std::string& to, bool* placed) {
  *placed = false;
  if (link(from.c_str(), to.c_str()) == 0) {
    *placed = true;
    unlink(from.c_str());
    return {};
  }
  const int err = errno;
  if (err == EEXIST) {
    unlink(from.c_str());
    return {};
  }
  // Some file systems (FAT, some network shares) have no hard links; a rename still never leaves
  // a half file under `to`.
  if (err == EPERM || err == EOPNOTSUPP || err == ENOSYS || err == EXDEV) {
    FileStatus status = RenameOver(from, to);
    *placed = status.ok();
    if (!status.ok()) unlink(from.c_str());
    return status;
  }
  unlink(from.c_str());
  errno = err;
  return Failed("create", true);
}

FileStatus ProbeFolder(const std::string& folder) {
  const std::string path = folder.empty() ? "." : folder;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return Failed("chdir", false);
  if (!S_ISDIR(st.st_mode)) return FileStatus{kDosPathNotFound, "chdir"};
  if (faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) != 0) return Failed("chdir", false);
  return {};
}

#ifndef sigev_notify_thread_id
#define sigev_notify_thread_id _sigev_un._tid
#endif

namespace {

// The signal that ends a lock wait that has lasted long enough. Its handler does nothing: the
// signal only interrupts fcntl, which then returns EINTR.
void WakeLockWait(int) {}

// A timer that sends the lock-wait signal to this thread every `interval` while it lives, the
// signal unblocked for as long. It repeats, so that a signal that arrives just before fcntl starts
// to wait is followed by another one.
class LockWaitAlarm {
 public:
  explicit LockWaitAlarm(std::chrono::milliseconds interval) {
    // The handler stays once installed: a signal of the last tick still on its way when the wait
    // ends then finds a handler that does nothing, never the default action, which would end the
    // process.
    static const bool installed = [] {
      struct sigaction wake {};
      wake.sa_handler = WakeLockWait;  // no SA_RESTART: the wait is interrupted
      sigemptyset(&wake.sa_mask);
      return sigaction(kSignal, &wake, nullptr) == 0;
    }();
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, kSignal);
    pthread_sigmask(SIG_UNBLOCK, &only, &saved_mask_);
    struct sigevent event {};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = kSignal;
    event.sigev_notify_thread_id = static_cast<pid_t>(syscall(SYS_gettid));
    armed_ = installed && timer_create(CLOCK_MONOTONIC, &event, &timer_) == 0;
    if (!armed_) return;
    struct itimerspec every {};
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(interval).count();
    every.it_value.tv_sec = static_cast<time_t>(ns / 1000000000);
    every.it_value.tv_nsec = static_cast<long>(ns % 1000000000);
    every.it_interval = every.it_value;
    timer_settime(timer_, 0, &every, nullptr);
  }
  ~LockWaitAlarm() {
    if (armed_) timer_delete(timer_);
    pthread_sigmask(SIG_SETMASK, &saved_mask_, nullptr);
  }
  LockWaitAlarm(const LockWaitAlarm&) = delete;
  LockWaitAlarm& operator=(const LockWaitAlarm&) = delete;

  bool Armed() const { return armed_; }

 private:
  static inline const int kSignal = SIGRTMIN;
  sigset_t saved_mask_{};
  timer_t timer_{};
  bool armed_ = false;
};

// How often a lock wait looks at its deadline.
constexpr std::chrono::milliseconds kLockWaitTick{50};

}  // namespace

FileStatus LockFileForWriting(const std::string& path, int* fd,
                              std::chrono::milliseconds max_wait) {
  // O_NONBLOCK: the open itself never waits (for a FIFO's writer, say); the lock waits below.
  *fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
  if (*fd < 0) return Failed("open", true);
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // the whole file, however far it grows
  auto give_up = [fd](FileStatus status) {
    close(*fd);
    *fd = -1;
    return status;
  };
  if (fcntl(*fd, F_OFD_SETLK, &lock) == 0) return {};
  if (errno != EAGAIN && errno != EACCES && errno != EINTR) return give_up(Failed("lock", true));
  const auto deadline = std::chrono::steady_clock::now() + max_wait;
  LockWaitAlarm alarm(std::min(kLockWaitTick, std::max(max_wait, std::chrono::milliseconds(1))));
  while (true) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return give_up(FileStatus{kDosLockViolation, "lock"});
    }
    // Without a timer the wait cannot be cut short: the lock is asked for without waiting, and
    // asked again after a tick.
    if (fcntl(*fd, alarm.Armed() ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0) return {};
    if (errno == EINTR) continue;
    if (!alarm.Armed() && (errno == EAGAIN || errno == EACCES)) {
      std::this_thread::sleep_for(kLockWaitTick);
      continue;
    }
    return give_up(Failed("lock", true));
  }
}

void UnlockFile(int fd) {
  if (fd >= 0) close(fd);  // closing the description releases its lock
}

}  // namespace bk
