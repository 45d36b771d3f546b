// The door process: installs the real platform (console, clock, programs, the caller's line) and
// runs the door, returning its exit code.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bk {

int DoorMain(int argc, char** argv);

// The terminals that are the door's own: the device numbers of standard input, standard output
// and the controlling terminal, where those are terminals.
struct OwnTerminals {
  bool stdin_is_tty = false;
  std::vector<uint64_t> devices;
};
OwnTerminals ReadOwnTerminals();

// True when a line name (a value of BOARDKEEP_COMn or BOARDKEEP_LINE, or the line a DOOR32.SYS
// names) could be one of the door's own terminals, so the sysop's console must not be drawn on
// it: "stdio" (any letter case) and /dev/tty always; "fd:N" and "telnet:N" for N 0 to 2, for an
// open N on one of `own`'s devices, and for "telnet:N" whose N is not open; a path that names one
// of `own`'s devices. Anything else (a path that is not there, "connect:", a malformed name) is
// not.
bool LineMayBeOwnTerminal(const std::string& line_name, const OwnTerminals& own);

// Where the sysop's console goes. The port comes from the drop file, read only later, so every
// line the door could be given is checked, and `drop_file_line`, the line a DOOR32.SYS names (see
// DropFileLineName).
struct ConsolePlan {
  enum Kind { kHeadless, kNamedTerminal, kControllingTerminal } kind = kHeadless;
  std::string path;  // kNamedTerminal only
  bool operator==(const ConsolePlan&) const = default;
};
// `env` reads an environment variable ("" when unset).
ConsolePlan ChooseConsole(const std::function<std::string(const std::string&)>& env,
                          const OwnTerminals& own, const std::string& drop_file_line = "");

}  // namespace bk
