// The door's Linux options: --help, --version, and the refusal of any other "--" argument.
#include "door/app/door_options.h"

#include <cstdio>
#include <string>

#include "generated/version.h"

namespace bk {
namespace {

// Sorts the arguments into one action, then prints the matching answer and gives an exit code, or
// -1 to let the door run. AnswerDoorOptions calls ReadDoorOptions, which prints nothing itself,
// and switches on the action it returns. The usage goes to standard output when asked for and to
// standard error after a refusal. It is fixed text, so a new option or environment variable has to
// be added to it by hand.
constexpr const char* kUsage =
    "Usage: boardkeep CONFIG-FILE       the caller that the BBS's drop file names\n"
    "       boardkeep CONFIG-FILE /L    a local logon at the sysop's keyboard\n"
    "       boardkeep CONFIG-FILE IRQ   the serial port at interrupt line IRQ (0-15)\n"
    "       boardkeep --help | --version\n"
    "\n"
    "The door runs in its working folder, which holds its data files (BrdKeep.Dat,\n"
    "Color.Dat, Protos.Dat: created when missing) and ADS/.\n"
    "CONFIG-FILE has five lines:\n"
    "  1  the BBS type, which selects the drop file: GAP (DOOR.SYS), PCB\n"
    "     (PCBOARD.SYS), SF (SFDOORS.DAT), RBBS (DORINFO1.DEF), WC (CALLINFO.BBS),\n"
    "     TRIBBS (TRIBBS.SYS), WWIV (CHAIN.TXT) or DOOR32 (DOOR32.SYS)\n"
    "  2  the folder holding the drop file\n"
    "  3  the board's name\n"
    "  4  the sysop's name\n"
    "  5  the locked port rate, 0 when the port speed is not locked\n"
    "\n"
    "Environment:\n"
    "  BOARDKEEP_COM1..4  COM port n: device (/dev/ttyS0-3), fd:N, telnet:N, stdio\n"
    "                     or connect:HOST:PORT (a port this machine listens on)\n"
    "  BOARDKEEP_LINE     the caller's line, whatever port the drop file names\n"
    "  BOARDKEEP_CONSOLE  the terminal for the sysop's screen (/dev/pts/N), or none\n"
    "  BOARDKEEP_DRIVE_C  folder for drive C: (default drive_c); likewise _D, _E ...\n"
    "  BOARDKEEP_CHARSET  the caller's character set: auto (default), cp437 or utf8\n"
    "  BOARDKEEP_LOG      the door's log: a file (default BoardKeep.log), or syslog\n"
    "  BOARDKEEP_TEST_LOCK_WAIT_MS  tests only: a shorter lock wait, in ms\n"
    "  BOARDKEEP_TEST_KILL_AT       tests only: SIGKILL itself at a named step\n"
    "\n"
    "See boardkeep(1) for more.\n";

// A backward search from position 0 can match only at the very start, so "/L" is left for the
// door, while a bare "--" counts as an option and is refused.
bool IsLongOption(const std::string& arg) { return arg.rfind("--", 0) == 0; }

}  // namespace

DoorOptions ReadDoorOptions(const std::vector<std::string>& args) {
  bool help = false, version = false;
  for (const std::string& arg : args) {
    if (!IsLongOption(arg)) continue;
    if (arg == "--help") {
      // Only noted, because a later argument may still be refused: "--help --bogus" gives
      // kUnknownOption with "--bogus".
      help = true;
    } else if (arg == "--version") {
      version = true;
    } else {
      return {DoorOptions::kUnknownOption, arg};
    }
  }
  if (help) return {DoorOptions::kHelp, ""};
  if (version) return {DoorOptions::kVersion, ""};
  // The member defaults stand: kRun and an empty text, also when there are no arguments at all.
  return {};
}

std::string DoorUsage() { return kUsage; }

std::string DoorVersionLine(std::string_view build_version) {
  return std::string("BoardKeep ") + kVersion + " (build " + std::string(build_version) + ")";
}

int AnswerDoorOptions(const std::vector<std::string>& args, std::string_view build_version) {
  const DoorOptions options = ReadDoorOptions(args);
  switch (options.action) {
    case DoorOptions::kHelp:
      std::fputs(kUsage, stdout);
      return 0;
    case DoorOptions::kVersion:
      std::printf("%s\n", DoorVersionLine(build_version).c_str());
      return 0;
    case DoorOptions::kUnknownOption:
      std::fprintf(stderr, "boardkeep: unknown option '%s'\n\n%s", options.unknown.c_str(), kUsage);
      return 2;
    case DoorOptions::kRun:
      break;
  }
  // Reached only for kRun. The value must stay negative, since main exits with any code of 0 or
  // more.
  return -1;
}

}  // namespace bk
