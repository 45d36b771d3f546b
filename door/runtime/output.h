// Everything the door shows: each byte goes to the local screen through LocalAnsi and, in remote
// mode, to the caller in the caller's character set (see charset.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace bk {

void DoorWrite(std::string_view text);
// DoorWrite, then a line end in light grey (ESC[0;37;40m, CR LF) and the colour restored.
void DoorWriteLn(std::string_view text);
void DoorNewLine();
// The SGR text for an attribute: ESC "[0", ";5" blink, ";1" bright, ";3" fg, ";4" bg, "m".
std::string AnsiColorText(uint8_t attr);
// Nothing at all when the caller has no ANSI.
void SetColor(int fg, int bg);
void GotoXY(int col, int row);
// SetWhite, then ESC[2J ESC[H (or a form feed without ANSI), then the status line.
void ClearScreen();
// The same clear without selecting white first (chat and shell).
void ClearScreenKeepColor();
// Hands an ANSI caller's terminal back with its own colours and the cursor shown (ESC[?25h
// ESC[0m), to the caller alone: the door's last bytes on the line. Nothing without ANSI.
void ResetCallerTerminal();
int CurrentForeground();
int CurrentBackground();

void SetRed();
void SetLightRed();
void SetBlue();
void SetLightBlue();
void SetLightGray();
void SetMagenta();
void SetLightMagenta();
void SetWhite();
void SetCyan();
void SetLightCyan();
void SetWhiteOnGray();
void SetBlackOnGray();

}  // namespace bk
