// The small prompts every screen uses. All input comes through GetKey, all output through
// DoorWrite.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace bk {

void PausePrompt();
// The upper-cased key, once it is in `allowed` (which holds upper-case letters).
char GetChoice(std::string_view allowed);
// Printable bytes (ASCII and code page 437's 128-254) up to max, backspace or DEL, Ctrl-U/Ctrl-X;
// ends on Enter or Ctrl-N.
void ReadLine(std::string& text, int max);
// A number's entry: as ReadLine, but only digits are typed in (and echoed), and a minus sign as
// the first character. The minus counts against max.
void ReadDigits(std::string& text, int max);
void Beep(int count);
void DoorWriteLnNumber(int32_t n);
// Writes ch count + 1 times; nothing when count < 0.
void RepeatChar(char ch, int count);
// A menu answer: DoorWriteLn of the echo, then 250 ms.
void EchoChoice(std::string_view echo);

}  // namespace bk
