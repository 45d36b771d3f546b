// The door's start-up (command line, configuration file, local logon or drop file, the line, the
// logon time, the local screen) and its shutdown, which runs on every ending.
#pragma once

#include <string>
#include <vector>

namespace bk {

struct DropFileRead;

// The parameters after the program name, as the BBS gave them.
void SetCommandLine(std::vector<std::string> params);

void DoorStartup();
void DoorShutdown();
void ReadDoorConfig();

// Applies what a drop-file reader read to the call: every item the file gave replaces the call's
// own, the DOOR32.SYS comm type and handle become its line. On a fault the items read before it
// are applied too, then the start-up fails with the fault's message.
void ApplyDropFile(const DropFileRead& read);

// The line the drop file will name other than by COM port (a DOOR32.SYS handle), read ahead of
// start-up so that the sysop's console can be kept off it; "" when none, or when the
// configuration cannot be read (start-up then reports that). For a DOOR32 configuration whose
// DOOR32.SYS cannot be read, "stdio": the line it would name may be the door's own terminal.
std::string DropFileLineName();

// Writes a failure message on the local screen only: two BELs, CP437 254, the text, a line end.
void LocalErrorMessage(const std::string& text);

// Ends a start-up that cannot go on (configuration, drop file, line): the message on the local
// screen, the same text as one plain line on standard error for the BBS's log, then the ending
// with exit code 0 where a local screen shows the message, 1 where none does.
[[noreturn]] void StartupFailure(const std::string& text);

}  // namespace bk
