// The console choice with the line a DOOR32.SYS names: a telnet handle on a socket leaves the
// console where it was; one that is not open means standard input and output, which may be the
// door's own terminal.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "door/app/door_main.h"

namespace bk {
namespace {

class DropLineConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, openpty(&master_, &slave_, nullptr, nullptr, nullptr));
    struct stat st;
    ASSERT_EQ(0, fstat(slave_, &st));
    own_ = OwnTerminals{true, {st.st_rdev}};
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, sockets_));
  }
  void TearDown() override {
    for (int fd : {master_, slave_, sockets_[0], sockets_[1]}) close(fd);
  }

  // Every COM variable names a path that is no terminal, so only the drop file's line counts.
  ConsolePlan Choose(const std::string& drop_file_line) {
    auto env = [](const std::string& name) -> std::string {
      return name.rfind("BOARDKEEP_COM", 0) == 0 ? "/nonexistent/tty" : "";
    };
    return ChooseConsole(env, own_, drop_file_line);
  }

  int master_ = -1, slave_ = -1;
  int sockets_[2] = {-1, -1};
  OwnTerminals own_;
};

TEST_F(DropLineConsoleTest, HandleDecidesWhereTheConsoleGoes) {
  const ConsolePlan controlling{ConsolePlan::kControllingTerminal, ""};
  const ConsolePlan headless{};
  EXPECT_EQ(controlling, Choose(""));
  EXPECT_EQ(controlling, Choose("telnet:" + std::to_string(sockets_[0])));
  EXPECT_EQ(headless, Choose("stdio"));
  EXPECT_EQ(headless, Choose("telnet:" + std::to_string(slave_)));  // the door's own tty
  EXPECT_EQ(headless, Choose("telnet:1"));
  int closed = dup(sockets_[1]);
  close(closed);
  EXPECT_EQ(headless, Choose("telnet:" + std::to_string(closed)));  // falls back to stdio
  // A serial handle that is not open leaves the call local: nothing to keep the console off.
  EXPECT_EQ(controlling, Choose("fd:" + std::to_string(closed)));
}

}  // namespace
}  // namespace bk
