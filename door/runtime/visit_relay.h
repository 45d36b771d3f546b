// A caller's visit to another board: the door connects to it and relays between the caller's line
// and the board's socket until the caller comes back (Ctrl-]), the board closes, the sysop ends it
// (F9) or a limit of the call ends the call. The call's limits keep running meanwhile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace bk {

// The key that brings the caller back from a visit, as telnet clients use it: Ctrl-].
constexpr uint8_t kVisitEscapeKey = 0x1D;
// How long the door waits to reach a board before it gives up.
constexpr int kVisitConnectBoundMs = 10000;
// The line a caller gets once a minute of the call is left.
constexpr const char* kVisitMinuteWarning = "One minute left: the visit ends when your time is up";

struct VisitTarget {
  std::string board;  // the listing's name, for the log
  std::string host;
  int port = 0;
  bool rlogin = false;
  bool allow_private = false;  // loopback, link-local and private addresses may be visited
};

enum class VisitEnding { kCallerKey, kBoardClosed, kSysop, kRefused };

struct VisitOutcome {
  VisitEnding ending = VisitEnding::kRefused;
  std::string problem;  // kRefused: why the board could not be reached ("refused", "timed out")
};

// "host:port", with an IPv6 literal in brackets.
std::string VisitAddress(std::string_view host, int port);

// Connects to the board and relays until the visit ends; one VISIT line goes to the door's log.
// The call's limits end the call from inside the visit, as a key wait would (time up, idle, a
// lost carrier): the board's connection is closed and the line logged first.
VisitOutcome RunVisit(const VisitTarget& target);

// A UTF-8 caller's keys as a code page 437 board takes them: each whole character becomes its
// code page 437 byte ('?' when it has none); bytes that are no character pass as they are. A
// character cut off at the end of `keys` waits in `held` for the rest, which the next call gets.
std::string CallerKeysAsCp437(std::string_view keys, std::string& held);

// Tells a ZModem transfer passing through a visit, so that its bytes are left alone: it starts
// at a ZModem hex header from either side and ends once both sides have sent ZFIN, when either
// side cancels it (a run of CAN bytes), or when the relay calls End after a quiet spell.
class TransferWatch {
 public:
  enum Side { kFromCaller = 0, kFromBoard = 1 };
  // Looks at bytes from one side. Returns where in them a transfer starts, or npos when none
  // starts there (one already under way included).
  size_t Look(Side side, std::string_view bytes);
  bool Active() const { return active_; }
  void End();

 private:
  bool active_ = false;
  bool finished_[2] = {false, false};
  std::string tail_[2];  // the last bytes from each side, for a header split across reads
};

}  // namespace bk
