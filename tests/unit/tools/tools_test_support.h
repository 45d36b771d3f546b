// Helpers for the maintenance tools' tests: the built tools run as processes in the test's
// temporary folder, and old-layout records written byte by byte at their offsets.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "door/base/ending.h"
#include "door/runtime/environment.h"
#include "tests/unit/door_test.h"

namespace bk {

// The tool as built: $BK_BUILD_DIR/tools/<name> (set by ctest), else beside the test program's
// own build folder.
inline std::string ToolPath(const std::string& name) {
  if (const char* build = std::getenv("BK_BUILD_DIR"); build != nullptr && *build != '\0') {
    return std::string(build) + "/tools/" + name;
  }
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  return (self.parent_path().parent_path() / "tools" / name).string();
}

inline std::string DrainFd(int fd) {
  std::string text;
  char buf[4096];
  ssize_t got;
  while ((got = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(got));
  close(fd);
  return text;
}

// One run of a tool started in the door's working folder (Env.working_folder, which the test
// fixture sets), with no standard input.
class ToolProcess {
 public:
  explicit ToolProcess(const std::string& name) {
    const std::string path = ToolPath(name);
    const std::string folder = Env.working_folder;
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) ADD_FAILURE() << "pipe";
    pid_ = fork();
    if (pid_ == 0) {
      int null = open("/dev/null", O_RDONLY);
      dup2(null, 0);
      dup2(out_pipe[1], 1);
      dup2(err_pipe[1], 2);
      close(out_pipe[0]);
      close(err_pipe[0]);
      if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(127);
      execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    out_fd_ = out_pipe[0];
    err_fd_ = err_pipe[0];
  }

  bool StillRunning() {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
    Record(status);
    return false;
  }

  // Waits for the end, but no longer than `bound`: a tool still running then is killed, and the
  // result is -1, as for any signal.
  int FinishWithin(std::chrono::seconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!finished_ && StillRunning()) {
      if (std::chrono::steady_clock::now() >= deadline) {
        kill(pid_, SIGKILL);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return Finish();
  }

  // Waits for the end; the exit code (-1 for a signal).
  int Finish() {
    if (finished_) return code_;
    int status = 0;
    waitpid(pid_, &status, 0);
    Record(status);
    return code_;
  }

  std::string out;
  std::string err;

 private:
  void Record(int status) {
    finished_ = true;
    code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    out = DrainFd(out_fd_);
    err = DrainFd(err_fd_);
  }

  pid_t pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  bool finished_ = false;
  int code_ = -1;
};

struct ToolRun {
  int code;
  std::string out;
  std::string err;
};

inline ToolRun RunToolProcess(const std::string& name) {
  ToolProcess p(name);
  int code = p.Finish();
  EXPECT_NE(127, code) << "could not start " << ToolPath(name);
  return {code, p.out, p.err};
}

// A record of `size` zero bytes, filled at literal offsets.
class RawRecord {
 public:
  explicit RawRecord(size_t size) : bytes_(size, '\0') {}
  RawRecord& Int16(size_t at, int16_t v) { return Int(at, v, 2); }
  RawRecord& Int32(size_t at, int32_t v) { return Int(at, v, 4); }
  RawRecord& Text(size_t at, const std::string& text) {
    bytes_[at] = static_cast<char>(text.size());
    bytes_.replace(at + 1, text.size(), text);
    return *this;
  }
  const std::string& bytes() const { return bytes_; }

 private:
  RawRecord& Int(size_t at, int64_t v, int width) {
    for (int i = 0; i < width; ++i) bytes_[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return *this;
  }
  std::string bytes_;
};

// A version 1.3 listing with every field set, so that a misplaced copy shows.
inline RawRecord OldListing(int16_t number, int16_t area, int16_t exchange, int16_t last_four) {
  RawRecord r(1305);
  r.Int16(0, number)
      .Text(2, "Board " + std::to_string(number))
      .Text(63, "Sysop")
      .Int16(124, area)
      .Int16(126, exchange)
      .Int16(128, last_four)
      .Text(130, "Town")
      .Text(191, "Region")
      .Text(252, "(305) 055-0827")
      .Int16(313, 4)
      .Text(315, "Spare")
      .Int16(376, -9)
      .Text(378, "300 MB")
      .Int32(439, 2400)
      .Int32(443, 28800)
      .Text(447, "2400 - 28800")
      .Text(508, "Evenings")
      .Text(569, "$20 a year")
      .Int16(630, 1)
      .Text(632, "IBM, Amiga")
      .Text(693, "Soft")
      .Text(754, "2.5")
      .Text(815, "Soft 2.5")
      .Text(876, "SomeNet")
      .Text(937, "First comment")
      .Text(998, "Second comment")
      .Text(1059, "Third comment")
      .Text(1120, "Fourth comment")
      .Text(1181, "Fifth comment")
      .Text(1242, "Entered By")
      .Int16(1303, 1);
  return r;
}

// The text of the string field at `at` of `bytes`.
inline std::string TextIn(const std::string& bytes, size_t at) {
  return bytes.substr(at + 1, static_cast<unsigned char>(bytes[at]));
}

inline int32_t IntIn(const std::string& bytes, size_t at, int width) {
  uint32_t v = 0;
  for (int i = 0; i < width; ++i)
    v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
  return width == 2 ? static_cast<int16_t>(v) : static_cast<int32_t>(v);
}

}  // namespace bk
