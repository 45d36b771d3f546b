// Console output and endings of the maintenance tools.
#include "tools/common/tool_console.h"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "door/base/ending.h"

namespace bk {

void ConsoleLine(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void ShortPause() { std::this_thread::sleep_for(std::chrono::milliseconds(250)); }

void ClearConsole() {
  if (isatty(STDOUT_FILENO)) {
    std::fputs("\x1b[2J\x1b[H", stdout);
    std::fflush(stdout);
  }
}

void IgnoreBreak() {
  std::signal(SIGINT, SIG_IGN);
  std::signal(SIGQUIT, SIG_IGN);
}

int RunTool(const std::function<void()>& body) {
  // A file past the size limit (ulimit -f) fails its write with 101, as a full disk does,
  // instead of SIGXFSZ killing the tool halfway through a record.
  std::signal(SIGXFSZ, SIG_IGN);
  int code = RunUntilExit(body);
  std::fflush(stdout);
  return code;
}

}  // namespace bk
