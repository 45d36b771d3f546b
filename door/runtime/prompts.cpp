// The small prompts every screen uses: the pause prompt, the one-key choice, line input, the
// local beep. Input comes through GetKey, so the call's limits and the sysop keys stay in force.
#include "door/runtime/prompts.h"

#include <algorithm>

#include "door/base/text.h"
#include "door/runtime/call_state.h"
#include "door/runtime/environment.h"
#include "door/runtime/input.h"
#include "door/runtime/local_screen.h"
#include "door/runtime/output.h"
#include "door/runtime/serial_port.h"

namespace bk {
namespace {

constexpr char kSmallSquare[] = "\xFE";
constexpr int kFrameMs = 100;
constexpr int kEchoPauseMs = 250;
constexpr int kBeepHz = 900;
constexpr int kBeepMs = 250;
const char kEraseOne[] = "\b \b";

// What a line takes in: the printable ASCII characters and code page 437's letters, signs, lines
// and blocks (128-254; 255 is a blank that cannot be told from a space).
bool IsTextByte(uint8_t c) { return (c >= 32 && c <= 126) || (c >= 128 && c <= 254); }

// The animation cycle: which letter of PAUSE stands lower-case in light blue in each frame.
constexpr int kPauseFrames[8] = {0, 1, 2, 3, 4, 3, 2, 1};

void DrawPauseFrame(int frame, int x1, int y1) {
  static constexpr char kUpper[] = "PAUSE";
  static constexpr char kLower[] = "pause";
  int lit = kPauseFrames[frame];
  if (frame == 0) {
    SetLightBlue();
  } else {
    SetBlue();
  }
  GotoXY(x1, y1);
  if (lit > 0) DoorWrite(std::string_view(kUpper, lit));
  if (frame != 0) SetLightBlue();
  DoorWrite(std::string_view(kLower + lit, 1));
  if (lit < 4) {
    SetBlue();
    DoorWrite(std::string_view(kUpper + lit + 1, 4 - lit));
  }
}

void AnimatedPause() {
  SetRed();
  DoorWrite("[");
  SetWhite();
  DoorWrite(kSmallSquare);
  SetRed();
  DoorWrite("] ");
  SetLightMagenta();
  int x1 = WhereX();
  int y1 = WhereY();
  DoorWrite("PAUSE");
  SetRed();
  DoorWrite(" [");
  SetWhite();
  DoorWrite(kSmallSquare);
  SetRed();
  DoorWrite("]");
  // The animation also stops when a remote caller hangs up, or the door would run on for good;
  // the key read that follows notices the lost carrier and ends the call. It keeps the limits of
  // a key wait, so an idle caller cannot hold the node with the pause on the screen.
  KeyWaitLimits wait = StartKeyWait();
  do {
    for (int frame = 0; frame < 8; ++frame) {
      DrawPauseFrame(frame, x1, y1);
      Delay(kFrameMs);
    }
    CheckKeyWait(wait);
  } while (!KeyWaiting() && !(RemoteMode() && !CarrierPresent()));
}

}  // namespace

void PausePrompt() {
  while (LocalKeyWaiting()) GetKey();
  int x0 = WhereX();
  int y0 = WhereY();
  if (Call.AnsiEnabled) {
    AnimatedPause();
  } else {
    DoorWrite("[ ] PAUSE [ ]");
  }
  GetKey();
  GotoXY(x0, y0);
}

char GetChoice(std::string_view allowed) {
  for (;;) {
    char c = static_cast<char>(GetKey());
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (allowed.find(c) != std::string_view::npos) return c;
  }
}

namespace {

bool TakesTextKey(std::string_view, uint8_t c) { return IsTextByte(c); }

// The line input of ReadLine and ReadDigits: `takes` says which keys are typed in after what
// is held.
void ReadFiltered(std::string& text, int max, bool (*takes)(std::string_view held, uint8_t c)) {
  const size_t limit = static_cast<size_t>(std::clamp(max, 0, static_cast<int>(kMaxText)));
  std::string held;
  for (;;) {
    uint8_t c = GetKey();
    if (c == 13 || c == 14) break;
    if (takes(held, c)) {
      if (held.size() < limit) {
        held += static_cast<char>(c);
        DoorWrite(std::string_view(&held.back(), 1));
      }
    } else if (IsEraseKey(c)) {
      if (!held.empty()) {
        held.pop_back();
        DoorWrite(kEraseOne);
      }
    } else if (c == 21 || c == 24) {
      for (; !held.empty(); held.pop_back()) DoorWrite(kEraseOne);
    }
  }
  text = held;
  DoorNewLine();
}

}  // namespace

void ReadLine(std::string& text, int max) { ReadFiltered(text, max, TakesTextKey); }

void ReadDigits(std::string& text, int max) { ReadFiltered(text, max, TakesNumberKey); }

void Beep(int count) {
  if (Env.console == nullptr) return;
  for (int i = 0; i < std::max(count, 1); ++i) Env.console->Beep(kBeepHz, kBeepMs);
}

void DoorWriteLnNumber(int32_t n) { DoorWriteLn(IntToText(n)); }

void RepeatChar(char ch, int count) {
  for (int64_t i = 0; i <= static_cast<int64_t>(count); ++i) DoorWrite(std::string_view(&ch, 1));
}

void EchoChoice(std::string_view echo) {
  DoorWriteLn(echo);
  Delay(kEchoPauseMs);
}

}  // namespace bk
