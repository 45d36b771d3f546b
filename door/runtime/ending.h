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

// Undoes every switch still in force (ScopedUndo), then runs the shutdown (once per
// registration, even when it ends the program itself) and throws ProgramEnd{code}.
[[noreturn]] void EndProgram(int code);

// Undoes one switch of the door's state, once: when the scope holding the guard ends, or
// earlier, when the program ends inside that scope. EndProgram undoes every guard still alive,
// innermost first, before the shutdown runs, so that the shutdown finds the door as it is outside
// them. Guards nest as the scopes holding them do.
class ScopedUndo {
 public:
  explicit ScopedUndo(std::function<void()> undo);
  ~ScopedUndo();
  ScopedUndo(const ScopedUndo&) = delete;
  ScopedUndo& operator=(const ScopedUndo&) = delete;

 private:
  friend void EndProgram(int code);
  void Undo();

  std::function<void()> undo_;
  ScopedUndo* outer_;
};

// The code of the ending in progress, for the shutdown to read; 0 before any ending.
int EndingCode();

// Runs body and returns the exit code: 0 when it returns, the code of EndProgram otherwise.
int RunProgramBody(const std::function<void()>& body);

}  // namespace bk
