// The sysop's chat with the caller (F10) and the shell for the sysop (Alt+D); both give the
// caller's and the sysop's screens back from a saved copy when they end.
#pragma once

#include <cstdint>
#include <span>

#include "door/runtime/input.h"
#include "platform/cells.h"

namespace bk {

// The sysop's chat (F10): the caller and the sysop type to each other until F10 again.
void ChatMode();
// The sysop's shell (Alt+D) on the local terminal; the caller waits.
void DosShell();

// Clears both screens and resends rows 1-23 of a whole screen's copy (2 bytes a cell, character
// and attribute, row by row), then returns to the position (col, row) and the colour (fg, bg).
void RepaintFromBuffer(std::span<const uint8_t, kScreenBytes> copy, int col, int row, int fg,
                       int bg);

}  // namespace bk
