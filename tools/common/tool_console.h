// What the maintenance tools share on the console: progress lines, the short pause after them,
// the cleared screen, and the run of a tool's body to its exit code.
#pragma once

#include <functional>
#include <string_view>

namespace bk {

// Writes the text and a line end to standard output at once.
void ConsoleLine(std::string_view text);
// The 250 ms wait after a progress line.
void ShortPause();
// Clears the terminal the tool runs on; nothing when standard output is not a terminal.
void ClearConsole();
// Ctrl-Break (SIGINT, SIGQUIT) no longer interrupts the tool.
void IgnoreBreak();
// Runs the tool's body and returns the exit code it ended with (0 when it returned).
int RunTool(const std::function<void()>& body);

}  // namespace bk
