#include "door/runtime/ending.h"

#include <utility>

namespace bk {
namespace {

std::function<void()> registered_shutdown;
bool shutdown_running = false;

}  // namespace

void RegisterShutdown(std::function<void()> shutdown) {
  registered_shutdown = std::move(shutdown);
  shutdown_running = false;
}

void EndProgram(int code) {
  // A failure inside the shutdown ends the program with its own code, without a second run.
  if (registered_shutdown && !shutdown_running) {
    shutdown_running = true;
    std::function<void()> shutdown = std::move(registered_shutdown);
    registered_shutdown = nullptr;
    shutdown();
  }
  throw ProgramEnd{code};
}

int RunProgramBody(const std::function<void()>& body) {
  try {
    body();
    return 0;
  } catch (const ProgramEnd& end) {
    return end.code;
  }
}

}  // namespace bk
