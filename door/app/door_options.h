// The door's Linux options, looked at before anything else: --help and --version answer at once,
// any other argument starting with "--" is refused. Everything else is the DOS command line (the
// configuration file, then /L or an interrupt line), which the door's start-up reads unchanged.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace bk {

struct DoorOptions {
  enum Action { kRun, kHelp, kVersion, kUnknownOption } action = kRun;
  std::string unknown;  // kUnknownOption: the first argument refused
};

// An unknown option anywhere wins over --help and --version, so that a mistyped command line is
// never mistaken for a run; then --help wins over --version.
DoorOptions ReadDoorOptions(const std::vector<std::string>& args);

// The usage: the command-line forms, the configuration file, the environment variables.
std::string DoorUsage();

// "BoardKeep <kVersion> (build <build_version>)", without a line end.
std::string DoorVersionLine(std::string_view build_version);

// Prints what the options ask for and returns the exit code (0 for --help and --version, 2 for
// an unknown option), or -1 when the door is to run.
int AnswerDoorOptions(const std::vector<std::string>& args, std::string_view build_version);

}  // namespace bk
