// Visiting one service of a listing, as the service checker does: a telnet or rlogin board's
// first screen, an SSH server's banner and host key, a web address's status. Each visit connects
// through ConnectTcp (so the private-address rule holds for every protocol), never logs in, and
// ends by its deadline whatever the far end does.
#pragma once

#include <libssh/libssh.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/net_connect.h"

namespace bk {

using CheckClock = std::chrono::steady_clock;

// What one visit found.
struct ProbeResult {
  // Every address the name gave is one the private-address rule refuses: nothing was tried.
  bool skipped = false;
  bool up = false;
  std::string reason;  // why it is down; empty when up
  int64_t connect_ms = -1;
  std::string answer_screen;  // the data bytes as received, at most kAnswerScreenCap
  std::string software;
  std::string ssh_fingerprint;
};

// How long a board may pause after it sent some text before its screen is taken as whole.
constexpr std::chrono::milliseconds kScreenPause{1000};
// The pause allowed after a question to the terminal (ESC[6n and the like), which the checker
// never answers: boards wait a few seconds for the answer and then go on.
constexpr std::chrono::milliseconds kQueryPause{5000};
// The terminal a telnet board is told it talks to.
constexpr const char* kTerminalType = "ANSI";
constexpr int kTerminalColumns = 80;
constexpr int kTerminalRows = 25;

// True when `resolution` gave addresses, none of them may be reached under the rule, and at
// least one of them would be with the sysop's setting on (loopback, link-local, private).
bool OnlyPrivateAddresses(const Resolution& resolution, bool allow_private);

// A telnet board: the negotiation answered (what is not supported refused, the terminal type
// and window size given when asked), the data bytes kept up to a login prompt, a pause after
// some text, kAnswerScreenCap bytes or the deadline.
ProbeResult ProbeTelnet(const Resolution& at, bool allow_private, CheckClock::time_point deadline);
// An rlogin board: the handshake with placeholder names, then its first screen as for telnet.
ProbeResult ProbeRlogin(const Resolution& at, bool allow_private, CheckClock::time_point deadline);
// An SSH server: its version banner and host key, read without authenticating.
ProbeResult ProbeSsh(const Resolution& at, bool allow_private, CheckClock::time_point deadline);
// A web address: one HEAD (GET when the server refuses HEAD), the status only, no redirect
// followed. `at` is the resolution of the address's host for its port.
ProbeResult ProbeWeb(const std::string& url, const Resolution& at, bool allow_private,
                     CheckClock::time_point deadline);

// The host and port a web address names (the port its scheme implies when none is given).
struct WebTarget {
  std::string host;
  int port = 0;
};
std::optional<WebTarget> WebTargetOf(const std::string& url);

// The screen's end, past blanks and colour codes, is a login prompt: "login:", "name:",
// "handle:" or "password:" in any letter case.
bool EndsInLoginPrompt(std::string_view screen);
// The board software an answer screen names, from a short table of known banners; "" when it
// names none. The earliest mention in the screen wins.
std::string SoftwareInScreen(std::string_view screen);
// The software part of an SSH version banner: "OpenSSH_9.2p1" of
// "SSH-2.0-OpenSSH_9.2p1 Debian-2"; "" when the banner is not one.
std::string SoftwareInSshBanner(std::string_view banner);
// The SHA-256 fingerprint of `key` as `ssh-keygen -lf` prints it: "SHA256:" and the hash in
// base64 without padding; "" when it cannot be made.
std::string KeyFingerprint(ssh_key key);

}  // namespace bk
