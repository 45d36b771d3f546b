// The sysop's local screen: the 80 x 25 cell buffer, the door's window (rows 1-23, scrolling on
// its own), and LocalAnsi, the interpreter of the ANSI sequences the door itself sends.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/cells.h"

namespace bk {

// The cell buffer: what the PC's text memory held. The console draws it. A member of the run's
// RuntimeState.
extern Cells& LocalScreen;

// The current text attribute (foreground + 16 * background, bit 7 blink).
uint8_t LocalAttribute();
void SetLocalAttribute(uint8_t attr);

// The active area: rows top..bottom (the window is 1..23; the status bar draws in 24..25). Homes
// the cursor to column 1 of the top row, as the PC's window call did.
void SetActiveRows(int top, int bottom);
// Cursor inside the whole screen, 1-based.
int WhereX();
int WhereY();
// Moves the cursor (whole-screen coordinates); a target outside the active rows is ignored.
// Invariant: the cursor never leaves the active area, so output never lands outside it.
void LocalGotoXY(int col, int row);
// Clears the active rows in the current attribute and homes the cursor to their first row.
void ClearActiveRows();

// Writes one byte to the active area as the PC console did: printable bytes at the cursor in the
// current attribute with wrap and scroll, CR, LF, BEL (beeps), backspace (moves left without
// erasing); every other byte drawn as its glyph.
void LocalPutByte(uint8_t c);
// LocalPutByte for every byte: the plain text output of the local screen.
void LocalWriteText(std::string_view text);

// Feeds one byte to LocalAnsi; LocalAnsiWrite feeds a text.
void LocalAnsi(uint8_t c);
void LocalAnsiWrite(std::string_view text);

// The local screen alone as a new session has it: blank in attribute 7, cursor home, window
// rows 1-23, empty escape accumulator, saved cursor (1, 1). For tests that draw screen after
// screen; a run starts with a whole new session.
void ResetLocalScreen();
// The escape accumulator's length (0: no sequence open); never more than 255.
size_t LocalAnsiPending();

// A copy of screen cells, 2 bytes a cell (character, attribute), row by row. It has room for the
// whole screen, so every region fits in one.
using ScreenCopy = std::array<uint8_t, kScreenBytes>;

// Copies the cells of columns x1..x2, rows y1..y2 row by row to the start of `copy`, and back; a
// region not wholly on the screen copies nothing.
void SaveScreenRegion(int x1, int y1, int x2, int y2, std::span<uint8_t, kScreenBytes> copy);
void RestoreScreenRegion(int x1, int y1, int x2, int y2,
                         std::span<const uint8_t, kScreenBytes> copy);

}  // namespace bk
