// boardkeep-check: visits every service of the live listings and stores what it found beside
// them. The command line, the settings, the list read, the findings merged with what was stored
// and written under the list's lock, and what the run prints.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "door/data/service_checks.h"

namespace bk {

struct CheckOptions {
  std::string folder = ".";
  std::optional<int> parallel;  // unset: the settings' value
  std::optional<int> timeout;   // seconds; unset: the settings' value
  bool allow_private = false;   // on the command line; the settings may also allow it
};

// The options of the command line, or nullopt with *error saying what is wrong. `--help` gives
// nullopt with an empty *error.
std::optional<CheckOptions> ParseCheckArgs(const std::vector<std::string>& args,
                                           std::string* error);

// The line of the summary for a host key that changed.
std::string ChangedKeyLine(const std::string& board_name, const ServiceAddress& address,
                           const std::string& old_fingerprint, const std::string& new_fingerprint);

// The whole run; returns the exit code: 0 when the run worked (whatever the boards did), 1 when
// it could not (no such folder, the list or the store unreadable, nothing could be stored), 2 for
// a wrong command line.
int RunCheck(const std::vector<std::string>& args);

}  // namespace bk
