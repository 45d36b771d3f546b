// The door's Linux options: --help and --version answer, any other "--" argument is refused, and
// the DOS command line passes through untouched.
#include "door/app/door_options.h"

#include <gtest/gtest.h>

namespace bk {
namespace {

// The cases fix an order of precedence that ignores position. An unrecognized "--" argument wins
// over --help, which wins over --version: {"--help", "--local"} is refused with "--local", and
// {"--version", "--help"} gives help. Of two unknown options the first is reported, "--port"
// before "--x". Matching is exact and case-sensitive, so "--HELP" and "--help=all" are refused.
// One dash marks no option, so "-" and "-5" still run the door.
TEST(DoorOptionsTest, CommandLines) {
  struct Case {
    std::vector<std::string> args;
    DoorOptions::Action action;
    const char* unknown;
  };
  const Case cases[] = {
      {{}, DoorOptions::kRun, ""},
      {{"boardkeep.cfg"}, DoorOptions::kRun, ""},
      {{"boardkeep.cfg", "/L"}, DoorOptions::kRun, ""},
      {{"boardkeep.cfg", "/l"}, DoorOptions::kRun, ""},
      {{"boardkeep.cfg", "5"}, DoorOptions::kRun, ""},
      {{"boardkeep.cfg", "-5"}, DoorOptions::kRun, ""},  // an interrupt line out of range
      {{"-"}, DoorOptions::kRun, ""},
      {{"--help"}, DoorOptions::kHelp, ""},
      {{"--version"}, DoorOptions::kVersion, ""},
      {{"boardkeep.cfg", "--help"}, DoorOptions::kHelp, ""},
      {{"--version", "--help"}, DoorOptions::kHelp, ""},
      {{"--bogus"}, DoorOptions::kUnknownOption, "--bogus"},
      {{"--"}, DoorOptions::kUnknownOption, "--"},
      {{"--HELP"}, DoorOptions::kUnknownOption, "--HELP"},
      {{"--help=all"}, DoorOptions::kUnknownOption, "--help=all"},
      {{"--help", "--local"}, DoorOptions::kUnknownOption, "--local"},
      {{"boardkeep.cfg", "--port", "--x"}, DoorOptions::kUnknownOption, "--port"},
  };
  for (const Case& c : cases) {
    std::string trace;
    // Brackets keep the arguments apart in a failure message: {"boardkeep.cfg", "/L"} reads as
    // [boardkeep.cfg][/L].
    for (const std::string& arg : c.args) trace += "[" + arg + "]";
    SCOPED_TRACE(trace);
    const DoorOptions options = ReadDoorOptions(c.args);
    EXPECT_EQ(c.action, options.action);
    EXPECT_EQ(c.unknown, options.unknown);
  }
}

TEST(DoorOptionsTest, VersionLineNamesTheProgramAndTheBuild) {
  EXPECT_EQ("BoardKeep 1.4 (build 1.4.0-3)", DoorVersionLine("1.4.0-3"));
}

}  // namespace
}  // namespace bk
