// Key input with the limits of the call (carrier, inactivity, time left), the status bar on rows
// 24-25 and the sysop's function keys.
#pragma once

#include <cstdint>

namespace bk {

uint8_t GetKey();
// A local key's character, or 0 after handling an extended key.
uint8_t ReadLocalKey();
bool LocalKeyWaiting();
bool KeyWaiting();
int32_t ReadNumber();
int16_t MinutesOn();
int16_t TimeLeft();
void DrawStatusLine(bool clear);
// The received byte, or -1 after n seconds; ends the program silently on carrier loss.
int WaitRemoteByte(int16_t seconds);
bool DetectAnsi();
void HideCursor();
void ShowCursor();

// Ends the call from a key wait: message on row 23 in yellow, pause_ms, exit code 0.
[[noreturn]] void EndWithMessage(const char* message, int pause_ms);
// Ends the call with the time-expired message, as a key wait would, when no time is left.
void EndIfTimeIsUp();

// Chat (F10) and the shell (Alt+D) live in chat.cpp; the key handler calls them through these.
void ChatMode();
void DosShell();

}  // namespace bk
