// The visit's relay: one loop over the caller's line, the board's socket and the sysop's keyboard,
// moving whole chunks each way, with the call's limits looked at every tick of the clock.
#include "door/runtime/visit_relay.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

#include "door/base/text.h"
#include "door/runtime/call_state.h"
#include "door/runtime/charset.h"
#include "door/runtime/door_log.h"
#include "door/runtime/environment.h"
#include "door/runtime/input.h"
#include "door/runtime/local_screen.h"
#include "door/runtime/serial_port.h"
#include "platform/board_link.h"
#include "platform/cp437.h"
#include "platform/net_connect.h"

namespace bk {
namespace {

constexpr size_t kRelayChunk = 64 * 1024;
// The board's bytes are taken a line's flush at a time: a pty takes a few kilobytes a write, and
// pieces of that size keep the board's socket and the caller's line both moving, where one big
// read holds the board back while its long write goes out to the line piece by piece (measured:
// 64 KB reads relay a fifth slower than 4 KB ones).
constexpr size_t kBoardReadChunk = kFlushThreshold;
constexpr int kRelayWaitMs = 100;
constexpr int kResolveBoundMs = 5000;
// A transfer that neither side has said anything in for this long has ended without its ZFIN.
constexpr uint32_t kTransferQuietTicks = TicksAfterMs(10000);

constexpr std::string_view kZmodemHeader =
    "**\x18"
    "B";
constexpr std::string_view kZfinHeader =
    "**\x18"
    "B08";
constexpr std::string_view kCancelRun = "\x18\x18\x18\x18\x18";
constexpr size_t kTailKept = kZfinHeader.size() - 1;

// Where `pattern` starts in `bytes`, taking the bytes before them in `tail` into account: a match
// that begins in the tail counts as starting at 0. npos when there is none.
size_t FindAcross(const std::string& tail, std::string_view bytes, std::string_view pattern) {
  if (!tail.empty()) {
    std::string joint = tail;
    joint.append(bytes.substr(0, pattern.size() - 1));
    const size_t at = joint.find(pattern);
    if (at != std::string::npos) return at < tail.size() ? 0 : at - tail.size();
  }
  return bytes.find(pattern);
}

// The one VISIT line of a visit, written however the visit ends: a limit of the call ends it by
// ending the program, and the line is then written as the stack unwinds.
class VisitRecord {
 public:
  explicit VisitRecord(const VisitTarget& target)
      : target_(target), started_(TimeOfDay()), ending_("ended") {}
  ~VisitRecord() {
    DoorLog(LogKind::kVisit, Call.UserName + " visited " + target_.board + " at " +
                                 VisitAddress(target_.host, target_.port) + " for " +
                                 IntToText(ElapsedSince(started_)) + " s, ended: " + ending_);
  }
  VisitRecord(const VisitRecord&) = delete;
  VisitRecord& operator=(const VisitRecord&) = delete;

  void Ending(std::string how) { ending_ = std::move(how); }

 private:
  const VisitTarget& target_;
  int32_t started_;
  std::string ending_;
};

// The caller's line passes the caller's bytes as they came for as long as the visit lasts, however
// it ends.
class PassThroughGuard {
 public:
  PassThroughGuard() { SetLinePassThrough(true); }
  ~PassThroughGuard() { SetLinePassThrough(false); }
  PassThroughGuard(const PassThroughGuard&) = delete;
  PassThroughGuard& operator=(const PassThroughGuard&) = delete;
};

class Relay {
 public:
  Relay(BoardLink& link, VisitRecord& record) : link_(link), record_(record) {}

  VisitEnding Run() {
    buffer_.resize(kRelayChunk);
    wait_ = StartKeyWait();
    last_tick_ = Env.clock->Ticks();
    last_traffic_ = last_tick_;
    CheckLimits();
    for (;;) {
      bool moved = FromCaller();
      if (ending_) return *ending_;
      moved = FromBoard() || moved;
      if (ending_) return *ending_;
      FromSysop();
      if (ending_) return *ending_;
      const uint32_t now = Env.clock->Ticks();
      if (moved) last_traffic_ = now;
      if (watch_.Active() && now - last_traffic_ > kTransferQuietTicks) watch_.End();
      if (!moved || now != last_tick_) {
        last_tick_ = now;
        CheckLimits();
        if (Env.console != nullptr) Env.console->Present(LocalScreen);
      }
      if (!moved) {
        const int console_fd = Env.console != nullptr ? Env.console->InputFd() : -1;
        Env.clock->WaitForInput({LineInputFd(), link_.Fd(), console_fd}, kRelayWaitMs);
      }
    }
  }

 private:
  // The caller's keys go to the board; Ctrl-] outside a transfer brings the caller back.
  bool FromCaller() {
    const size_t n = ReceiveBytes(buffer_.data(), buffer_.size());
    if (n == 0) return false;
    wait_ = KeyWaitLimits{TimeOfDay(), 0};
    const std::string_view bytes(reinterpret_cast<const char*>(buffer_.data()), n);
    const bool in_transfer = watch_.Active();
    const size_t start = watch_.Look(TransferWatch::kFromCaller, bytes);
    const std::string_view keys = in_transfer ? std::string_view() : bytes.substr(0, start);
    const size_t escape = keys.find(static_cast<char>(kVisitEscapeKey));
    const size_t passed = escape == std::string_view::npos ? n : escape;
    if (!SendKeys(bytes.substr(0, passed), keys.size())) ending_ = VisitEnding::kBoardClosed;
    if (escape != std::string_view::npos) ending_ = VisitEnding::kCallerKey;
    return true;
  }

  // Sends the caller's bytes; the first `typed` of them are keys (the rest a transfer's), which
  // a UTF-8 caller's terminal sent as UTF-8.
  bool SendKeys(std::string_view bytes, size_t typed) {
    if (CallerCharset == Charset::kUtf8) {
      const std::string keys = CallerKeysAsCp437(bytes.substr(0, typed), held_keys_);
      const std::string_view rest = bytes.substr(std::min(typed, bytes.size()));
      return Send(keys) && Send(rest);
    }
    return Send(bytes);
  }
  bool Send(std::string_view bytes) {
    return bytes.empty() ||
           link_.Send(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }

  // The board's bytes go to the caller (and, outside a transfer, to the sysop's screen), in the
  // caller's character set until a transfer starts.
  bool FromBoard() {
    from_board_.clear();
    const bool open = link_.Receive(from_board_, kBoardReadChunk);
    if (!from_board_.empty()) {
      const bool in_transfer = watch_.Active();
      const size_t start = watch_.Look(TransferWatch::kFromBoard, from_board_);
      const std::string_view all(from_board_);
      const std::string_view text = in_transfer ? std::string_view() : all.substr(0, start);
      const std::string_view raw = all.substr(text.size());
      if (!text.empty()) {
        LocalAnsiWrite(text);
        if (CallerCharset == Charset::kUtf8) {
          RemoteWrite(Cp437TextAsUtf8(text));
        } else {
          RemoteWrite(text);
        }
      }
      RemoteWrite(raw);
      FlushOutput();
    }
    if (!open) ending_ = VisitEnding::kBoardClosed;
    return !from_board_.empty();
  }

  // The sysop's keys: F9 ends the visit, a character goes to the board as the caller's would.
  void FromSysop() {
    while (LocalKeyWaiting()) {
      const LocalKey key = Env.console->ReadKey();
      if (key.ch == 0 && key.scan == kScanF9) {
        ending_ = VisitEnding::kSysop;
        return;
      }
      if (key.ch != 0 && !link_.Send(&key.ch, 1)) ending_ = VisitEnding::kBoardClosed;
    }
  }

  // The call's limits as a key wait keeps them: carrier, time left (with a warning a minute
  // before), inactivity, a send that gave up. A limit that has run out ends the call here.
  void CheckLimits() {
    const int16_t left = TimeLeft();
    if (left != shown_left_) {
      shown_left_ = left;
      DrawStatusLine(false);
    }
    if (left == 1 && !warned_ && !watch_.Active()) {
      warned_ = true;
      const std::string line = std::string("\r\n") + kVisitMinuteWarning + "\r\n";
      LocalAnsiWrite(line);
      RemoteWrite(line);
      FlushOutput();
    }
    record_.Ending("carrier lost");
    EndIfCarrierLost();
    record_.Ending(left < 1 ? "time up" : "idle");
    CheckKeyWait(wait_);
    record_.Ending("ended");
  }

  BoardLink& link_;
  VisitRecord& record_;
  std::vector<uint8_t> buffer_;
  std::string from_board_;
  std::string held_keys_;  // the start of a UTF-8 caller's character, until the rest comes
  TransferWatch watch_;
  KeyWaitLimits wait_{0, 0};
  uint32_t last_tick_ = 0;
  uint32_t last_traffic_ = 0;
  int16_t shown_left_ = -1;
  bool warned_ = false;
  std::optional<VisitEnding> ending_;
};

constexpr const char* kEndingWords[] = {"caller's key", "board closed", "sysop", "refused"};

}  // namespace

std::string CallerKeysAsCp437(std::string_view keys, std::string& held) {
  std::string text = std::move(held);
  held.clear();
  text.append(keys);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<uint8_t>(text[i]);
    const size_t length = static_cast<size_t>(Utf8ContinuationCount(lead)) + 1;
    if (length == 1) {
      out.push_back(text[i++]);
      continue;
    }
    const std::string_view rest = std::string_view(text).substr(i, length);
    bool whole_so_far = true;
    for (size_t k = 1; k < rest.size(); ++k) {
      whole_so_far = whole_so_far && IsUtf8Continuation(static_cast<uint8_t>(rest[k]));
    }
    if (rest.size() < length && whole_so_far) {
      held.assign(rest);
      break;
    }
    const int32_t u = rest.size() == length ? DecodeUtf8Sequence(rest) : -1;
    if (u < 0) {
      out.push_back(text[i++]);
      continue;
    }
    const int cp437 = UnicodeToCp437(static_cast<char32_t>(u));
    out.push_back(cp437 >= 0 ? static_cast<char>(cp437) : '?');
    i += length;
  }
  return out;
}

std::string VisitAddress(std::string_view host, int port) {
  const bool v6 = host.find(':') != std::string_view::npos && !host.starts_with('[');
  const std::string shown(host);
  return (v6 ? "[" + shown + "]" : shown) + ":" + IntToText(port);
}

size_t TransferWatch::Look(Side side, std::string_view bytes) {
  size_t start = std::string_view::npos;
  std::string& tail = tail_[side];
  if (!active_) {
    start = FindAcross(tail, bytes, kZmodemHeader);
    if (start != std::string_view::npos) {
      active_ = true;
      finished_[0] = finished_[1] = false;
    }
  }
  if (active_) {
    if (FindAcross(tail, bytes, kZfinHeader) != std::string_view::npos) finished_[side] = true;
    if (FindAcross(tail, bytes, kCancelRun) != std::string_view::npos ||
        (finished_[0] && finished_[1])) {
      End();
    }
  }
  if (bytes.size() >= kTailKept) {
    tail.assign(bytes.substr(bytes.size() - kTailKept));
  } else {
    tail.append(bytes);
    if (tail.size() > kTailKept) tail.erase(0, tail.size() - kTailKept);
  }
  return start;
}

void TransferWatch::End() {
  active_ = false;
  finished_[0] = finished_[1] = false;
}

VisitOutcome RunVisit(const VisitTarget& target) {
  VisitRecord record(target);
  const Resolution resolution =
      ResolveHost(target.host, target.port, std::chrono::milliseconds(kResolveBoundMs));
  Connection connection =
      ConnectTcp(resolution, target.allow_private, std::chrono::milliseconds(kVisitConnectBoundMs));
  if (!connection.fd.Valid()) {
    record.Ending("refused: " + connection.problem);
    return VisitOutcome{VisitEnding::kRefused, connection.problem};
  }
  BoardTerminal terminal;
  terminal.user = Call.UserName;
  BoardLink link(std::move(connection.fd),
                 target.rlogin ? BoardProtocol::kRlogin : BoardProtocol::kTelnet, terminal);
  VisitEnding ending = VisitEnding::kBoardClosed;
  if (link.Open()) {
    FlushOutput();
    const PassThroughGuard pass_through;
    ending = Relay(link, record).Run();
  }
  record.Ending(kEndingWords[static_cast<int>(ending)]);
  return VisitOutcome{ending, ""};
}

}  // namespace bk
