#include "door/runtime/ending.h"

#include <cassert>
#include <utility>

namespace bk {
namespace {

std::function<void()> registered_shutdown;
bool shutdown_running = false;
int ending_code = 0;
// The innermost undo guard still alive; each one links to the guard outside it.
ScopedUndo* innermost_undo = nullptr;

}  // namespace

void RegisterShutdown(std::function<void()> shutdown) {
  registered_shutdown = std::move(shutdown);
  shutdown_running = false;
  ending_code = 0;
}

ScopedUndo::ScopedUndo(std::function<void()> undo)
    : undo_(std::move(undo)), outer_(innermost_undo) {
  innermost_undo = this;
}

ScopedUndo::~ScopedUndo() {
  Undo();
  // Invariant: guards end in the reverse order of their start, as the scopes holding them do.
  assert(innermost_undo == this);
  innermost_undo = outer_;
}

void ScopedUndo::Undo() {
  std::function<void()> undo = std::move(undo_);
  undo_ = nullptr;
  if (undo) undo();
}

void EndProgram(int code) {
  // The shutdown sees the door's state as it is outside every switch; the guards' own ends, as
  // the program unwinds, then find nothing left to undo.
  for (ScopedUndo* guard = innermost_undo; guard != nullptr; guard = guard->outer_) guard->Undo();
  // A failure inside the shutdown ends the program with its own code, without a second run.
  ending_code = code;
  if (registered_shutdown && !shutdown_running) {
    shutdown_running = true;
    std::function<void()> shutdown = std::move(registered_shutdown);
    registered_shutdown = nullptr;
    shutdown();
  }
  throw ProgramEnd{code};
}

int EndingCode() { return ending_code; }

int RunProgramBody(const std::function<void()>& body) {
  try {
    body();
    return 0;
  } catch (const ProgramEnd& end) {
    return end.code;
  }
}

}  // namespace bk
