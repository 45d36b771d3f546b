// The sysop's local screen as the PC kept it: 80 x 25 cells of a code page 437 character byte and
// an attribute byte, and a cursor. A plain value, so tests compare and print whole screens.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace bk {

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;
constexpr int kScreenBytes = kScreenColumns * kScreenRows * 2;  // 4000, a full copy

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 7;
  bool operator==(const Cell&) const = default;
};

struct Cells {
  std::array<Cell, kScreenColumns * kScreenRows> cell{};
  int cursor_col = 1;  // 1-80
  int cursor_row = 1;  // 1-25
  bool cursor_visible = true;

  // Columns and rows count from 1, as GotoXY does.
  Cell& At(int col, int row) { return cell[(row - 1) * kScreenColumns + (col - 1)]; }
  const Cell& At(int col, int row) const { return cell[(row - 1) * kScreenColumns + (col - 1)]; }
  bool operator==(const Cells&) const = default;

  // The characters of one row (1-25) as text, trailing blanks kept; for tests and debugging.
  std::string RowText(int row) const;
  // All 25 rows, one line each, trailing blanks removed.
  std::string DebugDump() const;
};

}  // namespace bk
