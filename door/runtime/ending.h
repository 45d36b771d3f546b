// Every ending of a program goes through EndProgram: it runs the registered shutdown exactly once
// and leaves with the exit code. It unwinds to main with ProgramEnd, caught only there, so that
// endings can be tested in-process; nothing else in the project throws.
#pragma once

#include <functional>

namespace bk {

struct ProgramEnd {
  int code;
};

// Registers the procedure that must run on every ending (the door's DoorShutdown). Replaces an
// earlier one; an empty function unregisters.
void RegisterShutdown(std::function<void()> shutdown);

// Runs the shutdown (once per registration, even when it ends the program itself) and throws
// ProgramEnd{code}.
[[noreturn]] void EndProgram(int code);

// Runs body and returns the exit code: 0 when it returns, the code of EndProgram otherwise.
int RunProgramBody(const std::function<void()>& body);

}  // namespace bk
