// A board's answer screen, as the service checker kept it, made safe to show a caller: the bytes
// the board sent are played into a model of the card's area (80 columns, rows 1-23), and only
// that model is drawn, through the door's own output. Nothing the board sent reaches the caller
// as it was: printable code page 437 glyphs land in cells, colours and cursor moves of the kinds
// the door itself uses change the model, and every other sequence is dropped whole.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace bk {

constexpr int kAnswerColumns = 80;
constexpr int kAnswerRows = 23;

struct AnswerCell {
  uint8_t glyph = ' ';
  uint8_t attr = 0x07;  // foreground + 16 * background, bit 7 blink
  bool operator==(const AnswerCell&) const = default;
};

struct AnswerScreen {
  std::array<std::array<AnswerCell, kAnswerColumns>, kAnswerRows> cells{};
  bool operator==(const AnswerScreen&) const = default;

  // Row `row` (1-23) as text, trailing blanks removed.
  std::string RowText(int row) const;
  // Every row as RowText gives it, one a line, for a readable failure.
  std::string Dump() const;
  // The attribute of the cell at `col` (1-80), `row` (1-23).
  uint8_t AttrAt(int col, int row) const { return cells[row - 1][col - 1].attr; }
};

// Plays `bytes`, as the board sent them, into a blank area with the cursor at its top left:
//  - printable glyphs (32-126, 160-255) at the cursor; past column 80 the text goes on at the
//    start of the next row, and below row 23 it is cut (the area never scrolls);
//  - CR, LF, BS and TAB move the cursor within the area; a form feed clears it;
//  - SGR (ESC [ ... m) with 0 (reset), 1 (bright), 5 (blink), 30-37 and 40-47; other parameters
//    are ignored;
//  - CUP and HVP (ESC [ row ; col H or f), CUU, CUD, CUF, CUB, and the cursor's save and restore
//    (ESC [ s, ESC [ u, ESC 7, ESC 8), each clamped into the area;
//  - ESC [ J and ESC [ K (0, 1 and 2) blank part of the area; ESC [ 2 J also homes the cursor;
//  - every other byte and sequence is dropped: other controls, other CSI finals, private or
//    intermediate CSI forms, ESC with any other final, the strings of OSC, DCS, SOS, PM and APC
//    up to their end, the C1 controls 128-159 (155 starting an 8-bit CSI, dropped whole), and a
//    sequence still open where the bytes end.
AnswerScreen FilterAnswerScreen(std::string_view bytes);

// Draws `screen` over the cleared card area through the door's output (a UTF-8 caller gets the
// glyphs translated as all the door's text). With ANSI the rows are placed with GotoXY and their
// colours; without it, the rows are written as lines of text. The cell at row 23, column 80 is
// never written, so that drawing it can never scroll a screen.
void DrawAnswerScreen(const AnswerScreen& screen);

}  // namespace bk
