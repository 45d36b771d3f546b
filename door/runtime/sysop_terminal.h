// Programs run on the sysop's terminal (the shell, a transfer in a local logon): the console
// steps aside while one runs and takes its terminal back after.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace bk {

// Runs `program` (a resolved Linux path) with `args` and waits for it. With a console on a
// terminal, the program's standard input and output are that terminal: the console is
// suspended for the run, `note` (when not empty) is written to the terminal before the program
// starts, and the console is resumed after, repainting everything at its next Present, also when
// the program ends meanwhile. Without one (headless or none) the program gets the door's own
// standard input and output. The program starts in `folder` ("" the door's own directory).
// Returns what the program runner returns (-1 without one).
int RunOnSysopTerminal(const std::string& program, const std::vector<std::string>& args,
                       std::string_view note = {}, const std::string& folder = {});

}  // namespace bk
