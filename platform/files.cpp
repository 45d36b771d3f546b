// Files on Linux as the door names them: DOS paths resolved without regard to letter case, and
// single record transfers that report the DOS error number of a failure.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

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
  const std::string exact = base + std::string(name);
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
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Failed("open", false);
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

FileStatus ProbeFolder(const std::string& folder) {
  const std::string path = folder.empty() ? "." : folder;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return Failed("chdir", false);
  if (!S_ISDIR(st.st_mode)) return FileStatus{kDosPathNotFound, "chdir"};
  if (faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) != 0) return Failed("chdir", false);
  return {};
}

FileStatus LockFileForWriting(const std::string& path, int* fd) {
  *fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (*fd < 0) return Failed("open", true);
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // the whole file, however far it grows
  while (fcntl(*fd, F_OFD_SETLKW, &lock) != 0) {
    if (errno == EINTR) continue;
    FileStatus status = Failed("lock", true);
    close(*fd);
    *fd = -1;
    return status;
  }
  return {};
}

void UnlockFile(int fd) {
  if (fd >= 0) close(fd);  // closing the description releases its lock
}

}  // namespace bk
