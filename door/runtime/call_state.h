// The door's record of the current call, filled at start-up and read everywhere.
#pragma once

#include <cstdint>
#include <string>

namespace bk {

struct CallState {
  std::string UserName;
  bool AnsiEnabled = true;
  int16_t SecurityLevel = 0;
  int32_t BaudRate = 0;  // 0: local mode
  int16_t TimeLimit = 60;
  int16_t ComPort = 0;  // 1-4, 0: none
  int16_t Node = 0;     // the BBS's node number from the drop file, 0: not given
  // A line the drop file names other than by COM port (DOOR32.SYS: "telnet:N", "fd:N",
  // "stdio"), "" when none.
  std::string LineName;
  int32_t LockedRate = 0;
  std::string DropPath;
  int32_t LogonTime = 0;  // seconds since midnight
  bool StatusHelp = false;
  bool InChat = false;
  bool ConfigRead = false;

  bool operator==(const CallState&) const = default;
};

// The one call of the run (a member of the run's RuntimeState).
extern CallState& Call;

// Remote mode: the caller is on the line (BaudRate not 0).
inline bool RemoteMode() { return Call.BaudRate != 0; }

// The call alone as a new session has it, and the caller's character set cp437. For tests that
// start call after call; a run starts with a whole new session.
void ResetCallState();

}  // namespace bk
