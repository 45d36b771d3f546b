// The door process: the real platform installed into the environment, the sysop's console placed
// where it cannot collide with the caller's line, then the door run.
#include "door/app/door_main.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "door/app/main_menu.h"
#include "door/base/ending.h"
#include "door/base/text.h"
#include "door/runtime/door_log.h"
#include "door/runtime/door_startup.h"
#include "door/runtime/environment.h"

namespace bk {
namespace {

// The lines the door may be given: the four COM ports (with their default devices) and the
// line named outright.
struct LineVariable {
  const char* name;
  const char* fallback;  // "" when the variable has no default
};
constexpr LineVariable kLineVariables[] = {
    {"BOARDKEEP_COM1", "/dev/ttyS0"}, {"BOARDKEEP_COM2", "/dev/ttyS1"},
    {"BOARDKEEP_COM3", "/dev/ttyS2"}, {"BOARDKEEP_COM4", "/dev/ttyS3"},
    {"BOARDKEEP_LINE", ""},
};

bool IsOwnDevice(const struct stat& st, const OwnTerminals& own) {
  if (!S_ISCHR(st.st_mode)) return false;
  uint64_t dev = st.st_rdev;
  return std::find(own.devices.begin(), own.devices.end(), dev) != own.devices.end();
}

// The controlling terminal's device number from /proc/self/stat (field 7), 0 when there is none.
uint64_t ControllingTerminalDevice() {
  std::ifstream in("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name in field 2 may hold blanks and parentheses; the fields after it follow
  // the last ')'.
  size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(text.substr(close + 1));
  std::string state;
  long long ppid = 0, pgrp = 0, session = 0, tty_nr = 0;
  if (!(rest >> state >> ppid >> pgrp >> session >> tty_nr) || tty_nr == 0) return 0;
  unsigned int major_nr = (tty_nr >> 8) & 0xfff;
  unsigned int minor_nr = (tty_nr & 0xff) | ((tty_nr >> 12) & 0xfff00);
  return makedev(major_nr, minor_nr);
}

std::string GetEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value == nullptr ? "" : value;
}

}  // namespace

OwnTerminals ReadOwnTerminals() {
  OwnTerminals own;
  struct stat st;
  for (int fd : {STDIN_FILENO, STDOUT_FILENO}) {
    if (isatty(fd) && fstat(fd, &st) == 0) own.devices.push_back(st.st_rdev);
  }
  own.stdin_is_tty = isatty(STDIN_FILENO);
  if (uint64_t ctty = ControllingTerminalDevice(); ctty != 0) own.devices.push_back(ctty);
  return own;
}

bool LineMayBeOwnTerminal(const std::string& line_name, const OwnTerminals& own) {
  if (UpperCase(line_name) == "STDIO" || line_name == "/dev/tty") return true;
  struct stat st;
  // The line opener takes these forms in any letter case, so they are judged the same way.
  const bool telnet = UpperCase(line_name).rfind("TELNET:", 0) == 0;
  if (telnet || UpperCase(line_name).rfind("FD:", 0) == 0) {
    std::optional<int32_t> fd = ParseWholeNumber(line_name.substr(telnet ? 7 : 3));
    if (!fd || *fd < 0) return false;
    if (*fd <= STDERR_FILENO) return true;
    // An unopened telnet handle keeps the console off when in doubt: in a DOOR32.SYS such a
    // handle means standard input and output (see Door32LineName).
    if (fstat(*fd, &st) != 0) return telnet;
    return IsOwnDevice(st, own);
  }
  return stat(line_name.c_str(), &st) == 0 && IsOwnDevice(st, own);
}

ConsolePlan ChooseConsole(const std::function<std::string(const std::string&)>& env,
                          const OwnTerminals& own, const std::string& drop_file_line) {
  std::string named = env("BOARDKEEP_CONSOLE");
  if (named == "none") return {};
  if (!named.empty()) return {ConsolePlan::kNamedTerminal, named};
  if (!own.stdin_is_tty) return {};
  for (const LineVariable& line : kLineVariables) {
    std::string line_name = env(line.name);
    if (line_name.empty()) line_name = line.fallback;
    if (!line_name.empty() && LineMayBeOwnTerminal(line_name, own)) return {};
  }
  if (!drop_file_line.empty() && LineMayBeOwnTerminal(drop_file_line, own)) return {};
  return {ConsolePlan::kControllingTerminal, ""};
}

int DoorMain(int argc, char** argv) {
  // A caller who hangs up must not kill the door with SIGPIPE: carrier loss is noticed and ends
  // the call properly.
  signal(SIGPIPE, SIG_IGN);
  // A file past the size limit (ulimit -f) fails its write, which ends the door with 101 like a
  // full disk, instead of killing it with SIGXFSZ halfway through a record.
  signal(SIGXFSZ, SIG_IGN);

  std::unique_ptr<Clock> clock = NewSystemClock();
  std::unique_ptr<Programs> programs = NewPosixPrograms();
  std::unique_ptr<Console> console;
  SetCommandLine(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
  ConsolePlan plan = ChooseConsole(GetEnv, ReadOwnTerminals(), DropFileLineName());
  if (plan.kind != ConsolePlan::kHeadless) console = NewTerminalConsole(plan.path);
  if (console == nullptr) console = NewHeadlessConsole();

  Env.console = console.get();
  Env.clock = clock.get();
  Env.programs = programs.get();
  Env.open_line = [](int port) { return OpenComPort(port); };
  Env.open_line_name = [](const std::string& line_name) { return OpenLineName(line_name); };
  Env.named_line = GetEnv("BOARDKEEP_LINE");
  Env.log_target = DoorLogTarget(GetEnv("BOARDKEEP_LOG"));

  int code = RunUntilExit(RunDoor);

  Env = DoorEnvironment{};
  return code;
}

}  // namespace bk
