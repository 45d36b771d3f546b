// Where the door's log lines go on the system: a file that several processes append to at once,
// or the system log, and the local time a line is stamped with.
#pragma once

#include <string>
#include <string_view>

namespace bk {

// Appends `line` (its line end included) to the file at `path`, created when missing (0666
// under the umask). The line goes out as one write at the end of the file (O_APPEND) while an
// fcntl write lock on the file is held, so that lines of processes appending at the same moment,
// also on other machines sharing the folder, never interleave. Returns false when the file
// cannot be opened or the write fails or falls short; nothing else is reported.
bool AppendLogLine(const std::string& path, std::string_view line);

// Sends `text` to the system log under the name "boardkeep" with the process id, at the error
// level when `error`, else at the notice level. Without a log daemon the text is lost; that is
// never an error.
void SystemLogLine(std::string_view text, bool error);

// The local date and time now, "YYYY-MM-DD HH:MM:SS".
std::string LocalTimestamp();

// This process's id.
int ProcessId();

}  // namespace bk
