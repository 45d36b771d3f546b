// Where the sysop's console goes: never onto a terminal that may be the caller's line.
#include "door/app/door_main.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>

namespace bk {
namespace {

// A pty pair standing in for a terminal; the slave is the terminal.
struct Pty {
  Pty() {
    EXPECT_EQ(0, openpty(&master, &slave, nullptr, nullptr, nullptr));
    path = ttyname(slave);
    struct stat st;
    fstat(slave, &st);
    device = st.st_rdev;
  }
  ~Pty() {
    close(master);
    close(slave);
  }
  int master = -1, slave = -1;
  std::string path;
  uint64_t device = 0;
};

class ConsoleChoiceTest : public ::testing::Test {
 protected:
  // The door's own terminal is `own_`; every COM variable points at the dummy terminal unless a
  // case sets it, so the default devices of the host play no part.
  ConsolePlan Choose(std::map<std::string, std::string> vars, bool stdin_is_tty = true) {
    for (const char* name :
         {"BOARDKEEP_COM1", "BOARDKEEP_COM2", "BOARDKEEP_COM3", "BOARDKEEP_COM4"}) {
      vars.emplace(name, other_.path);
    }
    OwnTerminals own{stdin_is_tty, {own_.device}};
    return ChooseConsole([&](const std::string& name) { return vars[name]; }, own);
  }

  Pty own_;
  Pty other_;
};

const ConsolePlan kHeadless{};
const ConsolePlan kControlling{ConsolePlan::kControllingTerminal, ""};

TEST_F(ConsoleChoiceTest, ControllingTerminalWhenNoLineCanBeIt) {
  EXPECT_EQ(kControlling, Choose({}));
  EXPECT_EQ(kControlling, Choose({{"BOARDKEEP_LINE", other_.path}}));
  EXPECT_EQ(kControlling, Choose({{"BOARDKEEP_COM1", "fd:" + std::to_string(other_.slave)}}));
}

TEST_F(ConsoleChoiceTest, HeadlessWhenALineMayBeTheDoorsOwnTerminal) {
  const struct {
    const char* name;
    std::string var, value;
  } cases[] = {
      {"COM1 is the same tty", "BOARDKEEP_COM1", own_.path},
      {"COM4 is the same tty", "BOARDKEEP_COM4", own_.path},
      {"the named line is the same tty", "BOARDKEEP_LINE", own_.path},
      {"the line is standard input and output", "BOARDKEEP_COM2", "stdio"},
      {"an inherited descriptor of the same tty", "BOARDKEEP_COM1",
       "fd:" + std::to_string(own_.slave)},
      {"an inherited standard descriptor", "BOARDKEEP_COM1", "fd:0"},
      {"an inherited standard descriptor in capitals", "BOARDKEEP_COM1", "FD:1"},
      {"an inherited descriptor of the same tty in capitals", "BOARDKEEP_LINE",
       "FD:" + std::to_string(own_.slave)},
      {"the controlling terminal by name", "BOARDKEEP_COM3", "/dev/tty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kHeadless, Choose({{c.var, c.value}}));
  }
}

TEST_F(ConsoleChoiceTest, NoTerminalOnStandardInputIsHeadless) {
  EXPECT_EQ(kHeadless, Choose({}, false));
}

TEST_F(ConsoleChoiceTest, TheSysopsVariableDecides) {
  EXPECT_EQ(kHeadless, Choose({{"BOARDKEEP_CONSOLE", "none"}}));
  ConsolePlan named{ConsolePlan::kNamedTerminal, other_.path};
  EXPECT_EQ(named, Choose({{"BOARDKEEP_CONSOLE", other_.path}}));
  // Even without a terminal of its own, and with the line on standard input and output.
  EXPECT_EQ(named,
            Choose({{"BOARDKEEP_CONSOLE", other_.path}, {"BOARDKEEP_COM1", "stdio"}}, false));
}

TEST(OwnTerminalsTest, ReadsTheTerminalsOfThisProcess) {
  OwnTerminals own = ReadOwnTerminals();
  EXPECT_EQ(static_cast<bool>(isatty(STDIN_FILENO)), own.stdin_is_tty);
  if (isatty(STDIN_FILENO)) {
    EXPECT_TRUE(LineMayBeOwnTerminal(ttyname(STDIN_FILENO), own));
  }
  Pty pty;
  EXPECT_FALSE(LineMayBeOwnTerminal(pty.path, own));
  EXPECT_FALSE(LineMayBeOwnTerminal("/nonexistent/tty", own));
}

}  // namespace
}  // namespace bk
