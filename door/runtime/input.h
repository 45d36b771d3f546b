// Key input with the limits of the call (carrier, inactivity, time left), the status bar on rows
// 24-25 and the sysop's function keys.
#pragma once

#include <cstdint>

namespace bk {

// One key: a local key, or a caller's key decoded from its bytes. A caller's escape sequence
// (a cursor, function or editing key) comes as the one key kNoKey, which no prompt or menu acts
// on; a lone ESC stays 27. Under a UTF-8 caller a character comes as its code page 437 byte, or
// as kNoKey when it has none. Under a code page 437 caller a byte is its character, except that
// bytes arriving together as one whole UTF-8 character are read as that character; a UTF-8
// lead byte with nothing whole after it within the key's gap stays the caller's character.
uint8_t GetKey();
constexpr uint8_t kNoKey = 0;
// The caller's next key, decoded as GetKey decodes it, without GetKey's wait; for a caller whose
// input KeyWaiting reports.
uint8_t ReadCallerKey();
// Backspace (8) and DEL (127, what most terminals send for Backspace) both erase.
bool IsEraseKey(uint8_t c);

// The limits of one key wait (inactivity periods, time left) for a wait that does other work
// between its looks at the keyboard, as the animated pause does. StartKeyWait draws the status
// line; CheckKeyWait ends the call as GetKey does once the wait has been idle too long or the
// caller's time is up.
struct KeyWaitLimits {
  int32_t start;
  int periods;
};
KeyWaitLimits StartKeyWait();
void CheckKeyWait(KeyWaitLimits& wait);
// A local key's character, or 0 after handling an extended key.
uint8_t ReadLocalKey();
bool LocalKeyWaiting();
bool KeyWaiting();
// Digits (echoed as they come), a minus sign as the first character, erase keys, Enter; every
// other key is ignored.
int32_t ReadNumber();
// Seconds from `then`, a time of day (TimeOfDay), to now; a time after midnight counts on from
// one before it.
int32_t ElapsedSince(int32_t then);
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
// Ends the call as a key wait does when the caller's carrier is gone.
void EndIfCarrierLost();

}  // namespace bk
