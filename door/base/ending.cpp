#include "door/base/ending.h"

#include <utility>

namespace bk {
namespace {

std::function<void()> registered_shutdown;
int ending_code = 0;

// Runs the registered shutdown, if any, for the ending with `code`; returns the exit code.
int ShutDown(int code) {
  ending_code = code;
  // Taken before it runs, so that an ending inside it cannot run it a second time.
  std::function<void()> shutdown = std::move(registered_shutdown);
  registered_shutdown = nullptr;
  if (!shutdown) return code;
  try {
    shutdown();
  } catch (const ProgramExit& failure) {
    ending_code = failure.code;
    return failure.code;
  }
  return code;
}

}  // namespace

void RegisterShutdown(std::function<void()> shutdown) {
  registered_shutdown = std::move(shutdown);
  ending_code = 0;
}

void EndProgram(int code) { throw ProgramExit{code}; }

int EndingCode() { return ending_code; }

int RunUntilExit(const std::function<void()>& body) {
  int code = 0;
  try {
    body();
    return 0;
  } catch (const ProgramExit& end) {
    code = end.code;
  }
  // Outside the handler: the stack has unwound and the exception is gone when the shutdown runs.
  return ShutDown(code);
}

}  // namespace bk
