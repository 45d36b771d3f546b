// Key input with the limits of the call (carrier, inactivity, time left), the two-line status
// bar on rows 24-25, the sysop's function keys, and the caller's terminal probe.
#include "door/runtime/input.h"

#include <cstdio>
#include <string>

#include "door/base/ending.h"
#include "door/base/text.h"
#include "door/runtime/call_state.h"
#include "door/runtime/charset.h"
#include "door/runtime/chat.h"
#include "door/runtime/door_log.h"
#include "door/runtime/environment.h"
#include "door/runtime/local_screen.h"
#include "door/runtime/output.h"
#include "door/runtime/runtime_state.h"
#include "door/runtime/serial_port.h"
#include "platform/cp437.h"

namespace bk {
namespace {

constexpr int32_t kInactivityPeriodSeconds = 60;
constexpr int32_t kSecondsPerDay = 86400;
constexpr int kPeriodsBeforeEnd = 3;
constexpr int kEndingPauseMs = 1000;
constexpr int kKeyPollMs = 100;
constexpr int16_t kSysopMinutesStep = 5;
constexpr uint8_t kStatusAttribute = 112;
constexpr int kTicksPerProbeSecond = 18;
// About one PC clock tick: the probe's wait between looks at the clock.
constexpr int kTickWaitMs = 55;

const char kIdleMessage[] = "Keyboard input time has expired!";
const char kTimeMessage[] = "Sorry, your time has expired!";
const char kCarrierMessage[] = "Loss of Carrier Detected!  Returning to BBS!";

constexpr uint8_t kEsc = 27;
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kDel = 127;
constexpr uint8_t kEnter = 13;
// Terminals send the bytes of one key together; a gap of a few ticks (about 150 ms) between
// them means the key has ended, and an ESC with nothing after it is a lone ESC.
constexpr uint32_t kKeyGapTicks = 3;
// Longer sequences than this are no key a terminal sends; the bytes past it come as keys.
constexpr int kMostSequenceBytes = 32;

std::string& held_back = Runtime.held_back;

void TakeFiveMinutes() {
  Call.TimeLimit = static_cast<int16_t>(Call.TimeLimit - kSysopMinutesStep);
  DrawStatusLine(false);
}

void GiveFiveMinutes() {
  Call.TimeLimit = static_cast<int16_t>(Call.TimeLimit + kSysopMinutesStep);
  DrawStatusLine(false);
}

void QuitDoor() {
  NoteCallEnding("ended by the sysop (F9)");
  EndProgram(0);
}

void StartChat() {
  if (!Call.InChat) ChatMode();
}

void FlipStatusHelp() {
  Call.StatusHelp = !Call.StatusHelp;
  DrawStatusLine(true);
}

struct SysopKey {
  uint8_t scan;
  void (*action)();
};
constexpr SysopKey kSysopKeys[] = {
    {kScanAltD, DosShell}, {kScanF6, TakeFiveMinutes}, {kScanF7, GiveFiveMinutes},
    {kScanF9, QuitDoor},   {kScanF10, StartChat},      {kScanHome, FlipStatusHelp},
};

// The status bar's own output: straight to the cells, never to the caller. A field is clipped at
// column 80 instead of wrapping, so an overlong name or number can never scroll the bar.
void StatusText(int col, int line, const std::string& text) {
  const int row = 23 + line;
  for (char c : text) {
    if (col > kScreenColumns) break;
    LocalScreen.At(col++, row) = Cell{static_cast<uint8_t>(c), LocalAttribute()};
  }
}

std::string RightAligned3(int value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%3d", value);
  return buf;
}

// A field that runs to the end of the row, blank-padded so that a shorter value drawn over a
// longer one leaves none of its digits behind.
std::string ToRowEnd(int col, std::string text) {
  const size_t width = static_cast<size_t>(kScreenColumns - col + 1);
  if (text.size() < width) text.resize(width, ' ');
  return text;
}

void DrawCallerData() {
  StatusText(2, 1, Call.UserName + " ");
  StatusText(66, 1, ToRowEnd(66, "Time On  : " + RightAligned3(MinutesOn())));
  StatusText(2, 2, "Security Level: " + IntToText(Call.SecurityLevel));
  StatusText(33, 2, "[HOME] For Help");
  std::string speed = Call.BaudRate == 0 ? "(LOCAL)" : "(" + IntToText(Call.BaudRate) + ")";
  StatusText(55 - static_cast<int>(speed.size() / 2), 2, speed);
  StatusText(66, 2, ToRowEnd(66, "Time Left :" + RightAligned3(TimeLeft())));
}

void DrawSysopHelp() {
  StatusText(2, 1, "[F6] Take 5 Minutes");
  StatusText(30, 1, "[ALT]+[D] Drop To DOS");
  StatusText(65, 1, "[F9] Quit Door");
  StatusText(2, 2, "[F7] Give 5 Minutes");
  StatusText(30, 2, "[F10] Chat Mode");
}

// The probe's wait: a tick's time, or until the line has input. Local keys do not end it, so a
// key waiting on the sysop's side cannot turn it into a busy loop.
void WaitForLine(int ms) {
  if (Env.console != nullptr) Env.console->Present(LocalScreen);
  if (Env.clock != nullptr) Env.clock->WaitForInput({LineInputFd()}, ms);
}

// The next byte of the caller's key: the byte held back, or one that arrives within the gap
// between the bytes of one key; -1 when none does.
int NextKeyByte() {
  if (!held_back.empty()) {
    const int b = static_cast<uint8_t>(held_back.front());
    held_back.erase(0, 1);
    return b;
  }
  const uint32_t start = Env.clock->Ticks();
  for (;;) {
    if (ReceiveReady()) return ReceiveByte();
    if (!CarrierPresent() || Env.clock->Ticks() - start >= kKeyGapTicks) return -1;
    Env.clock->WaitForInput({LineInputFd()}, kTickWaitMs);
  }
}

// Puts bytes just taken back in front of the line's next ones.
void PutBack(std::string_view bytes) { held_back.insert(0, bytes); }
void HoldBack(int b) { held_back.insert(held_back.begin(), static_cast<char>(b)); }

// The message of the limit a wait has run past, or nullptr; a period that passes redraws the
// status line.
const char* EndingOf(KeyWaitLimits& wait) {
  if (ElapsedSince(wait.start) > kInactivityPeriodSeconds) {
    DrawStatusLine(false);
    wait.start = TimeOfDay();
    if (++wait.periods == kPeriodsBeforeEnd) return kIdleMessage;
  }
  if (TimeLeft() < 1) return kTimeMessage;
  return nullptr;
}

// The limits of a key wait, run from the moment the door starts to wait for a line that takes
// no output (a caller holding XOFF and never resuming): a held call ends as an idle one, or at
// the end of its time, instead of keeping the BBS's node.
KeyWaitLimits& send_wait = Runtime.send_wait;

const char* CheckSendWait(bool starts) {
  if (starts) send_wait = KeyWaitLimits{TimeOfDay(), 0};
  return EndingOf(send_wait);
}

// Installed before main, so that no send of the door ever waits past the call's limits.
[[maybe_unused]] const bool send_wait_check_installed = (SetSendWaitCheck(CheckSendWait), true);

// The rest of a key that began with ESC. CSI (ESC [) and SS3 (ESC O) sequences, parameters and
// intermediates included, are read to their final byte and come back as kNoKey; the Linux
// console's function keys (ESC [ [ A) too. An ESC followed by anything else, or by nothing, is
// a lone ESC; the byte after it stays for the next key.
uint8_t DecodeEscape() {
  const int introducer = NextKeyByte();
  if (introducer != '[' && introducer != 'O') {
    if (introducer >= 0) HoldBack(introducer);
    return kEsc;
  }
  for (int n = 0; n < kMostSequenceBytes; ++n) {
    const int b = NextKeyByte();
    if (b < 0) break;  // cut short: what came is dropped
    if (introducer == '[' && n == 0 && b == '[') {
      const int key = NextKeyByte();
      if (key >= 0 && !(key >= 0x40 && key <= 0x7E)) HoldBack(key);
      break;
    }
    if (b >= 0x20 && b <= 0x3F) continue;   // a parameter or an intermediate byte
    if (b < 0x40 || b > 0x7E) HoldBack(b);  // no part of a sequence: it starts the next key
    break;
  }
  return kNoKey;
}

// The lead byte and what follows it of a UTF-8 character: the continuation bytes it wants, as
// far as they come within the key's gap, and the first byte that is no continuation, if one
// comes before the character is whole.
std::string ReadUtf8Character(uint8_t lead) {
  const size_t length = static_cast<size_t>(Utf8ContinuationCount(lead)) + 1;
  std::string bytes(1, static_cast<char>(lead));
  while (length > 1 && bytes.size() < length) {
    const int b = NextKeyByte();
    if (b < 0) break;
    bytes += static_cast<char>(b);
    if (!IsUtf8Continuation(static_cast<uint8_t>(b))) break;
  }
  return bytes;
}

// The code point of bytes that are one whole UTF-8 character, or -1.
int32_t WholeCharacter(const std::string& bytes) {
  const size_t length =
      static_cast<size_t>(Utf8ContinuationCount(static_cast<uint8_t>(bytes[0]))) + 1;
  return length > 1 && bytes.size() == length ? DecodeUtf8Sequence(bytes) : -1;
}

// The key a character is: its code page 437 byte, or kNoKey when it has none. A character that
// code page 437 draws below 128 (the PC's picture glyphs) would arrive as a control byte: it is
// refused too.
uint8_t CharacterKey(int32_t u) {
  const int cp437 = u < 0 ? -1 : UnicodeToCp437(static_cast<char32_t>(u));
  return cp437 >= 128 ? static_cast<uint8_t>(cp437) : kNoKey;
}

// A UTF-8 caller's character from its first byte, as CharacterKey gives it; bytes that are no
// character are kNoKey, an unprintable key. A byte that breaks a character off starts the next
// key.
uint8_t DecodeUtf8Key(uint8_t lead) {
  const std::string bytes = ReadUtf8Character(lead);
  const int32_t u = WholeCharacter(bytes);
  if (u < 0 && bytes.size() > 1 && !IsUtf8Continuation(static_cast<uint8_t>(bytes.back()))) {
    HoldBack(static_cast<uint8_t>(bytes.back()));
  }
  return u < 0 ? kNoKey : CharacterKey(u);
}

// A code page 437 caller's key from its first byte. A whole UTF-8 character comes from a
// terminal that speaks UTF-8 whatever the setting says, and is read as DecodeUtf8Key reads it,
// so that it is stored as the character the caller sees. Any other byte is the caller's code
// page 437 character; the bytes read after it to tell are the next keys.
uint8_t DecodeCp437Key(uint8_t first) {
  if (Utf8ContinuationCount(first) == 0) return first;
  const std::string bytes = ReadUtf8Character(first);
  const int32_t u = WholeCharacter(bytes);
  if (u >= 0) return CharacterKey(u);
  PutBack(std::string_view(bytes).substr(1));
  return first;
}

// One key from the caller, from its first byte.
uint8_t DecodeCallerKey(uint8_t first) {
  if (first == kEsc) return DecodeEscape();
  if (first < 0x80) return first;
  return CallerCharset == Charset::kUtf8 ? DecodeUtf8Key(first) : DecodeCp437Key(first);
}

uint8_t TakeCallerByte() {
  if (!held_back.empty()) return static_cast<uint8_t>(NextKeyByte());
  return ReceiveByte();
}

}  // namespace

int32_t ElapsedSince(int32_t then) {
  int32_t elapsed = TimeOfDay() - then;
  if (elapsed < 0) elapsed += kSecondsPerDay;
  return elapsed;
}

KeyWaitLimits StartKeyWait() {
  DrawStatusLine(false);
  return KeyWaitLimits{TimeOfDay(), 0};
}

void CheckKeyWait(KeyWaitLimits& wait) {
  // A send that gave up at a limit ends the call at its next key wait.
  if (const char* passed = SendLimitPassed()) EndWithMessage(passed, kEndingPauseMs);
  if (const char* ending = EndingOf(wait)) EndWithMessage(ending, kEndingPauseMs);
}

bool IsEraseKey(uint8_t c) { return c == kBackspace || c == kDel; }

uint8_t GetKey() {
  for (;;) {
    KeyWaitLimits wait = StartKeyWait();
    // A key typed ahead is taken without a wait, and so without the flush that comes before one:
    // the echo of a line typed ahead leaves in one write, with what follows it, at the next wait.
    const bool typed_ahead = KeyWaiting();
    if (RemoteMode() && !(typed_ahead ? CarrierKept() : CarrierPresent())) {
      EndWithMessage(kCarrierMessage, 0);
    }
    for (;;) {
      CheckKeyWait(wait);
      if (KeyWaiting()) break;
      // A hang-up during the wait ends the call now: waiting out the idle limit would keep the
      // BBS's node for three minutes with a line that can only report its hang-up.
      if (RemoteMode() && !CarrierPresent()) EndWithMessage(kCarrierMessage, 0);
      IdleWait(kKeyPollMs);
    }
    if (LocalKeyWaiting()) {
      uint8_t c = ReadLocalKey();
      if (c != 0) return c;
      continue;  // an extended key was handled: a fresh wait
    }
    return ReadCallerKey();
  }
}

uint8_t ReadCallerKey() { return DecodeCallerKey(TakeCallerByte()); }

uint8_t ReadLocalKey() {
  LocalKey key = Env.console->ReadKey();
  if (key.ch != 0) return key.ch;
  for (const SysopKey& k : kSysopKeys) {
    if (k.scan == key.scan) {
      k.action();
      break;
    }
  }
  return 0;
}

bool LocalKeyWaiting() { return Env.console != nullptr && Env.console->KeyWaiting(); }

bool KeyWaiting() {
  return LocalKeyWaiting() || (RemoteMode() && (!held_back.empty() || ReceiveReady()));
}

int32_t ReadNumber() {
  std::string held;
  for (;;) {
    uint8_t c = GetKey();
    if (IsEraseKey(c)) {
      // The number prompt deliberately answers an erase with the bare backspace, not the backspace,
      // space, backspace of ReadLine and ReadDigits: the cursor steps back and the erased digit
      // stays on screen until the next one is typed over it. A digit left standing at the line's
      // end is only shown, never read: the value is the held text's.
      if (!held.empty()) {
        held.pop_back();
        DoorWrite("\b");
      }
    } else if (c == kEnter) {
      int32_t value = ParseWholeNumber(held).value_or(0);
      DoorNewLine();
      return value;
    } else if (TakesNumberKey(held, c) && held.size() < kMaxText) {
      held += static_cast<char>(c);
      DoorWrite(std::string_view(&held.back(), 1));
    }
  }
}

int16_t MinutesOn() { return static_cast<int16_t>(ElapsedSince(Call.LogonTime) / 60); }

int16_t TimeLeft() { return static_cast<int16_t>(Call.TimeLimit - MinutesOn()); }

void DrawStatusLine(bool clear) {
  HideCursor();
  int col = WhereX();
  int row = WhereY();
  uint8_t attr = LocalAttribute();
  SetActiveRows(24, 25);
  SetLocalAttribute(kStatusAttribute);
  if (clear) ClearActiveRows();
  if (Call.StatusHelp) {
    DrawSysopHelp();
  } else {
    DrawCallerData();
  }
  SetActiveRows(1, 23);
  LocalGotoXY(col, row);
  SetLocalAttribute(attr);
  ShowCursor();
}

int WaitRemoteByte(int16_t seconds) {
  int count = kTicksPerProbeSecond * seconds;
  uint32_t last_tick = Env.clock->Ticks();
  for (;;) {
    if (!CarrierPresent()) EndProgram(0);
    if (ReceiveReady()) return ReceiveByte();
    uint32_t tick = Env.clock->Ticks();
    if (tick != last_tick) {
      last_tick = tick;
      if (--count <= 0) return -1;
    }
    WaitForLine(kTickWaitMs);
  }
}

bool DetectAnsi() {
  if (!RemoteMode()) return true;
  while (CarrierPresent() && ReceiveReady()) ReceiveByte();
  DoorWrite("\x1b[6n\b \b\b \b\b \b\b \b");
  if (WaitRemoteByte(Call.BaudRate < 2400 ? 6 : 3) != 27) return false;
  while (CarrierPresent() && WaitRemoteByte(1) != -1) {
  }
  return true;
}

void HideCursor() { LocalScreen.cursor_visible = false; }

void ShowCursor() { LocalScreen.cursor_visible = true; }

void EndIfTimeIsUp() {
  if (TimeLeft() < 1) EndWithMessage(kTimeMessage, kEndingPauseMs);
}

void EndIfCarrierLost() {
  if (RemoteMode() && !CarrierPresent()) EndWithMessage(kCarrierMessage, 0);
}

void EndWithMessage(const char* message, int pause_ms) {
  if (message == kTimeMessage) NoteCallEnding("time up");
  if (message == kIdleMessage) NoteCallEnding("idle");
  GotoXY(1, 23);
  SetColor(14, 0);
  DoorWriteLn("");
  DoorWriteLn(message);
  if (pause_ms > 0) Delay(pause_ms);
  EndProgram(0);
}

}  // namespace bk
