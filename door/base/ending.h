// Every ending of a program goes through EndProgram: it throws ProgramExit at once, the stack
// unwinds (each guard in it puts its switch back as its scope ends), and the one catch, in
// RunUntilExit, then runs the registered shutdown exactly once and returns the exit code. That
// keeps endings testable in-process; nothing else in the project throws.
#pragma once

#include <functional>

namespace bk {

struct ProgramExit {
  int code;
};

// Registers the procedure that must run on every ending (the door's DoorShutdown). Replaces an
// earlier one; an empty function unregisters.
void RegisterShutdown(std::function<void()> shutdown);

// Ends the program with `code`: throws ProgramExit{code} for RunUntilExit to catch. A destructor
// that calls it while the stack unwinds must catch the exception itself.
[[noreturn]] void EndProgram(int code);

// The code of the ending in progress, for the shutdown to read; 0 before any ending.
int EndingCode();

// Runs body and returns the exit code: 0 when it returns; the code of EndProgram otherwise, once
// the stack has unwound and the shutdown has run (once per registration). A shutdown that ends
// the program itself gives that ending's code, without a second run.
int RunUntilExit(const std::function<void()>& body);

}  // namespace bk
