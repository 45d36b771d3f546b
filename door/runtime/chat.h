// The sysop's chat with the caller (F10) and the shell for the sysop (Alt+D); both give the
// caller's and the sysop's screens back from a saved copy when they end.
#pragma once

#include <cstdint>

#include "door/runtime/input.h"

namespace bk {

// Clears both screens and resends rows 1-23 of a 4000-byte screen copy, then returns to the
// position (col, row) and the colour (fg, bg).
void RepaintFromBuffer(const uint8_t* copy, int col, int row, int fg, int bg);

}  // namespace bk
