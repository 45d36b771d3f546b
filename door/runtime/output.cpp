// Door output: every byte goes to the local screen through LocalAnsi and, in remote mode, to the
// caller in the caller's character set (unchanged under cp437). Colours and cursor moves are ANSI
// text sent the same way, so the sysop's screen is the interpretation of exactly what the caller
// got.
#include "door/runtime/output.h"

#include "door/runtime/call_state.h"
#include "door/runtime/charset.h"
#include "door/runtime/input.h"
#include "door/runtime/local_screen.h"
#include "door/runtime/serial_port.h"

namespace bk {
namespace {

// PC colour number 0-7 -> the digit ANSI uses for it.
constexpr char kPcToAnsiDigit[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

struct Preset {
  int fg;
  int bg;
};

constexpr Preset kRed{4, 0};
constexpr Preset kLightRed{12, 0};
constexpr Preset kBlue{1, 0};
constexpr Preset kLightBlue{9, 0};
constexpr Preset kLightGray{7, 0};
constexpr Preset kMagenta{5, 0};
constexpr Preset kLightMagenta{13, 0};
constexpr Preset kWhite{15, 0};
constexpr Preset kCyan{3, 0};
constexpr Preset kLightCyan{11, 0};
constexpr Preset kWhiteOnGray{15, 7};
constexpr Preset kBlackOnGray{0, 7};

void Use(Preset p) { SetColor(p.fg, p.bg); }

}  // namespace

void DoorWrite(std::string_view text) {
  LocalAnsiWrite(text);
  if (RemoteMode()) RemoteWrite(CallerBytes(text));
}

void DoorWriteLn(std::string_view text) {
  DoorWrite(text);
  uint8_t remembered = LocalAttribute();
  SetColor(7, 0);
  DoorWrite("\r\n");
  SetColor(remembered % 16, remembered / 16);
}

void DoorNewLine() { DoorWriteLn(""); }

std::string AnsiColorText(uint8_t attr) {
  std::string text = "\x1b[0";
  if (attr & 0x80) text += ";5";
  if (attr & 0x08) text += ";1";
  text += ";3";
  text += kPcToAnsiDigit[attr & 0x07];
  text += ";4";
  text += kPcToAnsiDigit[(attr >> 4) & 0x07];
  text += 'm';
  return text;
}

void SetColor(int fg, int bg) {
  if (!Call.AnsiEnabled) return;
  DoorWrite(AnsiColorText(static_cast<uint8_t>(fg + 16 * bg)));
}

void GotoXY(int col, int row) {
  if (!Call.AnsiEnabled) return;
  DoorWrite("\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H");
}

void ClearScreen() {
  SetWhite();
  ClearScreenKeepColor();
}

void ClearScreenKeepColor() {
  // ESC[2J homes the cursor only under ANSI-BBS rules; VT100-family terminals leave it where it
  // was, so the clear homes it outright.
  DoorWrite(Call.AnsiEnabled ? "\x1b[2J\x1b[H" : "\f");
  DrawStatusLine(false);
}

void ResetCallerTerminal() {
  if (RemoteMode() && Call.AnsiEnabled) RemoteWrite("\x1b[?25h\x1b[0m");
}

int CurrentForeground() { return LocalAttribute() % 16; }
int CurrentBackground() { return LocalAttribute() / 16; }

void SetRed() { Use(kRed); }
void SetLightRed() { Use(kLightRed); }
void SetBlue() { Use(kBlue); }
void SetLightBlue() { Use(kLightBlue); }
void SetLightGray() { Use(kLightGray); }
void SetMagenta() { Use(kMagenta); }
void SetLightMagenta() { Use(kLightMagenta); }
void SetWhite() { Use(kWhite); }
void SetCyan() { Use(kCyan); }
void SetLightCyan() { Use(kLightCyan); }
void SetWhiteOnGray() { Use(kWhiteOnGray); }
void SetBlackOnGray() { Use(kBlackOnGray); }

}  // namespace bk
