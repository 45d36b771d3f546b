// A record write that the file size limit or a full disk stops part of the way: the program
// ends with 101 and the file keeps no fragment of the record.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files.h"

namespace bk {
namespace {

constexpr size_t kRecord = 1325;

class FileSizeLimitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "bk-size-limit-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
    path_ = (dir_ / "BrdKeep.Dat").string();
    std::ofstream(path_, std::ios::binary) << std::string(kRecord, 'a');
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // WriteAt of one record at `offset` in a child process whose files may not grow past `limit`
  // bytes (ulimit -f); the DOS error it returned.
  int WriteUnderLimit(int64_t offset, rlim_t limit) {
    pid_t pid = fork();
    if (pid == 0) {
      signal(SIGXFSZ, SIG_IGN);
      rlimit r{limit, limit};
      if (setrlimit(RLIMIT_FSIZE, &r) != 0) _exit(99);
      const std::string record(kRecord, 'b');
      _exit(WriteAt(path_, offset, record.data(), record.size()).dos_error);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::filesystem::path dir_;
  std::string path_;
};

TEST_F(FileSizeLimitTest, AppendCutShortLeavesNoFragment) {
  struct Case {
    const char* name;
    rlim_t limit;
  };
  const Case cases[] = {{"limit inside the new record", kRecord + 600},
                        {"limit at the end of the file", kRecord}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kDosWriteError, WriteUnderLimit(kRecord, c.limit));
    EXPECT_EQ(kRecord, std::filesystem::file_size(path_));
  }
}

TEST_F(FileSizeLimitTest, WritesWithinTheLimitStillLand) {
  EXPECT_EQ(0, WriteUnderLimit(0, kRecord));
  EXPECT_EQ(0, WriteUnderLimit(kRecord, 2 * kRecord));
  EXPECT_EQ(2 * kRecord, std::filesystem::file_size(path_));
}

}  // namespace
}  // namespace bk
