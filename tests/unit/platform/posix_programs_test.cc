// Running outside programs: arguments reach them as they are, with no shell in between.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/programs.h"

namespace bk {
namespace {

class PosixProgramsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/bk_programs_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(tmpl));
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Runs the program with its standard output going to a file; returns what it wrote.
  std::string Output(const std::string& path, const std::vector<std::string>& args, int* status) {
    std::string out = (dir_ / "out").string();
    int fd = open(out.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0);
    *status = programs_->Run(path, args, fd);
    close(fd);
    std::ifstream in(out, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::filesystem::path dir_;
  std::unique_ptr<Programs> programs_ = NewPosixPrograms();
};

TEST_F(PosixProgramsTest, ArgumentsReachTheProgramUnchanged) {
  const std::vector<std::string> args = {"[%s]\n",    "two words", "$(touch x)", "*", ";ls",
                                         "'q' \"d\"", "a|b>c",     "`id`",       "",  "~/$HOME"};
  int status = -2;
  std::string out = Output("/usr/bin/printf", args, &status);
  EXPECT_EQ(0, status);
  std::string want;
  for (size_t i = 1; i < args.size(); ++i) want += "[" + args[i] + "]\n";
  EXPECT_EQ(want, out);
  EXPECT_FALSE(std::filesystem::exists("x"));
}

TEST_F(PosixProgramsTest, ArgvZeroIsThePath) {
  int status = -2;
  std::string out = Output("/bin/sh", {"-c", "printf '%s' \"$0\""}, &status);
  EXPECT_EQ(0, status);
  EXPECT_EQ("/bin/sh", out);
}

// A socket or file the door holds (a caller's connection handed down without close-on-exec,
// a data file) must not reach the program: a background job of a shell would keep the caller
// connected after the door ends. The program has its three standard streams and nothing else.
TEST_F(PosixProgramsTest, ProgramGetsOnlyItsStandardStreams) {
  int sockets[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, sockets));
  int file = open((dir_ / "data").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(file, 0);
  int status = -2;
  // $$ is the shell itself; the ls that lists its descriptors is a process of its own.
  std::string out = Output("/bin/sh", {"-c", "ls /proc/$$/fd"}, &status);
  EXPECT_EQ(0, status);
  EXPECT_EQ("0\n1\n2\n", out);
  // The door's own descriptors stay open.
  EXPECT_NE(-1, fcntl(sockets[0], F_GETFD));
  EXPECT_NE(-1, fcntl(file, F_GETFD));
  close(sockets[0]);
  close(sockets[1]);
  close(file);
}

TEST_F(PosixProgramsTest, ReturnsTheExitStatus) {
  struct Case {
    const char* script;
    int status;
  };
  const Case cases[] = {{"exit 0", 0}, {"exit 7", 7}, {"exit 255", 255}, {"kill -TERM $$", 143}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(c.status, programs_->Run("/bin/sh", {"-c", c.script}, -1));
  }
}

TEST_F(PosixProgramsTest, ProgramThatCannotStartGivesMinusOne) {
  std::string plain = (dir_ / "not_executable").string();
  std::ofstream(plain) << "#!/bin/sh\nexit 0\n";
  EXPECT_EQ(-1, programs_->Run((dir_ / "missing").string(), {}, -1));
  EXPECT_EQ(-1, programs_->Run(plain, {}, -1));
  EXPECT_EQ(-1, programs_->Run(dir_.string(), {}, -1));
  // A program that itself ends with 127 is still a program that ran.
  EXPECT_EQ(127, programs_->Run("/bin/sh", {"-c", "exit 127"}, -1));
}

// The child alone moves into its folder: the program, named from the door's own directory (a
// relative path too), finds its files there, and the door's directory never changes.
TEST_F(PosixProgramsTest, ChildStartsInItsFolderAndTheDoorStaysWhereItWas) {
  const std::filesystem::path work = dir_ / "work";
  std::filesystem::create_directory(work);
  std::ofstream(work / "here.txt") << "found";
  const std::filesystem::path before = std::filesystem::current_path();
  const std::string shell_from_here = std::filesystem::relative("/bin/sh", before).string();
  ASSERT_NE('/', shell_from_here[0]);
  const int fd = open((dir_ / "out").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(0, programs_->Run(shell_from_here, {"-c", "pwd; cat here.txt"}, fd, work.string()));
  close(fd);
  std::ifstream in(dir_ / "out", std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  EXPECT_EQ(std::filesystem::canonical(work).string() + "\nfound", out.str());
  EXPECT_EQ(before, std::filesystem::current_path());

  // A folder the child cannot enter is a program that never started.
  EXPECT_EQ(-1, programs_->Run("/bin/sh", {"-c", "exit 0"}, -1, (dir_ / "missing").string()));
  EXPECT_EQ(-1, programs_->Run("/bin/sh", {"-c", "exit 0"}, -1, (work / "here.txt").string()));
}

// Ctrl-C in a shell run on the sysop's terminal reaches the door's process group as well.
TEST_F(PosixProgramsTest, InterruptDuringTheProgramLeavesTheDoorRunning) {
  struct sigaction before {};
  sigaction(SIGINT, nullptr, &before);
  EXPECT_EQ(0, programs_->Run("/bin/sh", {"-c", "kill -INT $PPID; kill -QUIT $PPID"}, -1));
  struct sigaction after {};
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(before.sa_handler, after.sa_handler);
  // The program itself still gets the default: an interrupt ends it.
  EXPECT_EQ(128 + SIGINT, programs_->Run("/bin/sh", {"-c", "kill -INT $$; sleep 5"}, -1));
}

TEST_F(PosixProgramsTest, StdioFdIsInputOutputAndError) {
  int fds[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds));
  ASSERT_EQ(5, write(fds[1], "hello", 5));
  shutdown(fds[1], SHUT_WR);
  EXPECT_EQ(0, programs_->Run("/bin/sh", {"-c", "tr a-z A-Z; echo err >&2"}, fds[0]));
  close(fds[0]);
  char buf[64] = {};
  ssize_t n = read(fds[1], buf, sizeof buf - 1);
  close(fds[1]);
  EXPECT_EQ("HELLOerr\n", std::string(buf, n > 0 ? static_cast<size_t>(n) : 0));
}

}  // namespace
}  // namespace bk
