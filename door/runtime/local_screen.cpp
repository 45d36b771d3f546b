// The sysop's local screen: the cell buffer written as the PC console did (active area with its
// own wrap and scroll), and LocalAnsi, the interpreter of the door's own ANSI sequences.
#include "door/runtime/local_screen.h"

#include <algorithm>
#include <cstring>

#include "door/runtime/environment.h"
#include "door/runtime/runtime_state.h"

namespace bk {

namespace {

constexpr uint8_t kEsc = 27;
constexpr size_t kAccumulatorCap = 255;
// Door output is confined to these rows; rows 24-25 belong to the status bar.
constexpr int kWindowTop = 1;
constexpr int kWindowBottom = 23;

static_assert(ScreenState{}.top == kWindowTop && ScreenState{}.bottom == kWindowBottom);
static_assert(kAccumulatorCap == kLocalAnsiAccumulatorCap);

ScreenState& S = Runtime.screen;

// n cells from first set to c: a few one by one, then the filled part copied onto the rest in
// doubling blocks (a clear is a couple of dozen copies, not a store a cell).
void FillCells(Cell* first, size_t n, Cell c) {
  size_t done = std::min<size_t>(n, 8);
  for (size_t i = 0; i < done; ++i) first[i] = c;
  while (done < n) {
    const size_t take = std::min(done, n - done);
    std::memcpy(first + done, first, take * sizeof(Cell));
    done += take;
  }
}

// Invariant: the cursor stays inside columns 1-80 and the active rows.
void ScrollActiveRows() {
  Cell* first = &LocalScreen.At(1, S.top);
  size_t moved = static_cast<size_t>(S.bottom - S.top) * kScreenColumns;
  std::memmove(first, first + kScreenColumns, moved * sizeof(Cell));
  FillCells(&LocalScreen.At(1, S.bottom), kScreenColumns, Cell{' ', S.attr});
}

void LineFeed() {
  if (LocalScreen.cursor_row < S.bottom) {
    ++LocalScreen.cursor_row;
  } else {
    ScrollActiveRows();
  }
}

bool InsideWindow(int col, int row) {
  return col >= 1 && col <= kScreenColumns && row >= std::max(kWindowTop, S.top) &&
         row <= std::min(kWindowBottom, S.bottom);
}

// An ANSI cursor move: coordinates are bytes, and a target outside the window is ignored.
void AnsiMoveTo(int col, int row) {
  col &= 0xFF;
  row &= 0xFF;
  if (InsideWindow(col, row)) {
    LocalScreen.cursor_col = col;
    LocalScreen.cursor_row = row;
  }
}

void ClearToEndOfRow() {
  std::fill(&LocalScreen.At(LocalScreen.cursor_col, LocalScreen.cursor_row),
            &LocalScreen.At(kScreenColumns, LocalScreen.cursor_row) + 1, Cell{' ', S.attr});
}

// ANSI colour digit -> PC colour number (and back: the mapping is its own inverse).
constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

inline void ApplyRendition(uint16_t code) {
  if (code == 0) {
    S.attr = 7;
  } else if (code == 1) {
    S.attr |= 0x08;
  } else if (code == 5) {
    S.attr |= 0x80;
  } else if (static_cast<unsigned>(code - 30) < 8) {
    S.attr = static_cast<uint8_t>((S.attr & 0xF8) | kAnsiToPc[code - 30]);
  } else if (static_cast<unsigned>(code - 40) < 8) {
    S.attr = static_cast<uint8_t>((S.attr & 0x8F) | (kAnsiToPc[code - 40] << 4));
  }
}

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Reads a decimal number at p (none gives 0) in 16-bit arithmetic, advancing p.
uint16_t TakeNumber(const uint8_t*& p, const uint8_t* end) {
  uint16_t n = 0;
  while (p < end && IsDigit(*p)) {
    n = static_cast<uint16_t>(n * 10 + (*p - '0'));
    ++p;
  }
  return n;
}

// A complete sequence: the parameter text [p, end) (digits and ";", starting with a digit) and
// the final byte f.
void RunParameterSequence(const uint8_t* p, const uint8_t* end, uint8_t f) {
  uint16_t n = TakeNumber(p, end);
  int col = LocalScreen.cursor_col;
  int row = LocalScreen.cursor_row;
  switch (f) {
    case 'A':
      AnsiMoveTo(col, row - n);
      break;
    case 'B':
      AnsiMoveTo(col, row + n);
      break;
    case 'C':
      AnsiMoveTo(col + n, row);
      break;
    case 'D':
      AnsiMoveTo(col - n, row);
      break;
    case 'H':
    case 'F':
      if (p < end && *p == ';') {
        ++p;
        if (p < end && IsDigit(*p)) AnsiMoveTo(TakeNumber(p, end), n);
      } else {
        AnsiMoveTo(1, n);
      }
      break;
    case 'J':
      if (n == 2) ClearActiveRows();
      break;
    case 'm':
      ApplyRendition(n);
      while (p < end && *p == ';') {
        ++p;
        ApplyRendition(TakeNumber(p, end));
      }
      break;
    default:
      break;
  }
}

void RunBracketByte(uint8_t c) {
  int col = LocalScreen.cursor_col;
  int row = LocalScreen.cursor_row;
  switch (c) {
    case 's':
      S.saved_col = col;
      S.saved_row = row;
      break;
    case 'u':
      AnsiMoveTo(S.saved_col, S.saved_row);
      break;
    case 'K':
      ClearToEndOfRow();
      break;
    case 'H':
    case 'F':
      AnsiMoveTo(1, 1);
      break;
    case 'A':
      AnsiMoveTo(col, row - 1);
      break;
    case 'B':
      AnsiMoveTo(col, row + 1);
      break;
    case 'C':
      AnsiMoveTo(col + 1, row);
      break;
    case 'D':
      AnsiMoveTo(col - 1, row);
      break;
    default:
      break;
  }
}

// Bytes LocalAnsi draws as they are, with nothing else to do: all but NUL, BEL, BS, TAB, LF, FF,
// CR, ESC and DEL.
constexpr bool IsPlainForAnsi(uint8_t c) {
  return c > 13 ? c != kEsc && c != 127 : c != 0 && (c < 7 || c > 10) && c != 12 && c != 13;
}

// Bytes LocalPutByte draws as glyphs: all but BEL, BS, LF and CR.
constexpr bool IsPlainForText(uint8_t c) {
  return c > 13 || (c != 7 && c != 8 && c != 10 && c != 13);
}

// Glyphs p[0..n) drawn at the cursor as LocalPutByte draws them one by one: wrap at column 80,
// scroll at the bottom of the active rows. The cursor and colour are held in locals, since every
// cell stored is a byte store the compiler must assume could change them.
void PutGlyphs(const uint8_t* p, size_t n) {
  const uint8_t attr = S.attr;
  int col = std::clamp(LocalScreen.cursor_col, 1, kScreenColumns);
  LocalScreen.cursor_row = std::clamp(LocalScreen.cursor_row, S.top, S.bottom);
  while (n > 0) {
    const size_t take = std::min(n, static_cast<size_t>(kScreenColumns + 1 - col));
    Cell* cell = &LocalScreen.At(col, LocalScreen.cursor_row);
    for (size_t i = 0; i < take; ++i) cell[i] = Cell{p[i], attr};
    p += take;
    n -= take;
    col += static_cast<int>(take);
    if (col > kScreenColumns) {
      col = 1;
      LineFeed();
    }
  }
  LocalScreen.cursor_col = col;
}

void Accumulate(uint8_t c) {
  if (S.acc_len < kAccumulatorCap) S.acc[S.acc_len++] = c;
}

void LocalAnsiIdle(uint8_t c) {
  switch (c) {
    case 0:
      break;
    case 8:
    case 127:
      if (LocalScreen.cursor_col != 1) {
        LocalPutByte(8);
        LocalPutByte(' ');
        LocalPutByte(8);
      }
      break;
    case 9:
      do {
        LocalPutByte(' ');
      } while (LocalScreen.cursor_col % 8 != 1);
      break;
    case 12:
      ClearActiveRows();
      break;
    case kEsc:
      Accumulate(kEsc);
      break;
    default:
      LocalPutByte(c);
      break;
  }
}

}  // namespace

uint8_t LocalAttribute() { return S.attr; }
void SetLocalAttribute(uint8_t attr) { S.attr = attr; }

void SetActiveRows(int top, int bottom) {
  top = std::clamp(top, 1, kScreenRows);
  bottom = std::clamp(bottom, top, kScreenRows);
  S.top = top;
  S.bottom = bottom;
  LocalScreen.cursor_col = 1;
  LocalScreen.cursor_row = top;
}

int WhereX() { return LocalScreen.cursor_col; }
int WhereY() { return LocalScreen.cursor_row; }

void LocalGotoXY(int col, int row) {
  if (col < 1 || col > kScreenColumns || row < S.top || row > S.bottom) return;
  LocalScreen.cursor_col = col;
  LocalScreen.cursor_row = row;
}

void ClearActiveRows() {
  FillCells(&LocalScreen.At(1, S.top), static_cast<size_t>(S.bottom - S.top + 1) * kScreenColumns,
            Cell{' ', S.attr});
  LocalScreen.cursor_col = 1;
  LocalScreen.cursor_row = S.top;
}

void LocalPutByte(uint8_t c) {
  // A cursor placed by hand outside the active area is brought back into it first.
  LocalScreen.cursor_col = std::clamp(LocalScreen.cursor_col, 1, kScreenColumns);
  LocalScreen.cursor_row = std::clamp(LocalScreen.cursor_row, S.top, S.bottom);
  switch (c) {
    case 7:
      if (Env.console != nullptr) Env.console->Beep(800, 200);
      return;
    case 8:
      if (LocalScreen.cursor_col > 1) --LocalScreen.cursor_col;
      return;
    case 10:
      LineFeed();
      return;
    case 13:
      LocalScreen.cursor_col = 1;
      return;
    default:
      break;
  }
  LocalScreen.At(LocalScreen.cursor_col, LocalScreen.cursor_row) = Cell{c, S.attr};
  if (++LocalScreen.cursor_col > kScreenColumns) {
    LocalScreen.cursor_col = 1;
    LineFeed();
  }
}

void LocalWriteText(std::string_view text) {
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  const uint8_t* const end = p + text.size();
  while (p < end) {
    const uint8_t* run = p;
    while (run < end && IsPlainForText(*run)) ++run;
    if (run > p) {
      PutGlyphs(p, static_cast<size_t>(run - p));
      p = run;
    } else {
      LocalPutByte(*p++);
    }
  }
}

void LocalAnsi(uint8_t c) {
  if (S.acc_len == 0) {
    LocalAnsiIdle(c);
  } else if (S.acc_len == 1) {
    if (c == '[') {
      Accumulate(c);
    } else {
      // Not a sequence after all: show the ESC, and the byte unless it opens a new one.
      LocalPutByte(kEsc);
      if (c != kEsc) {
        LocalPutByte(c);
        S.acc_len = 0;
      }
    }
  } else if (S.acc_len == 2) {
    if (IsDigit(c)) {
      Accumulate(c);
    } else {
      RunBracketByte(c);
      S.acc_len = 0;
    }
  } else if (IsDigit(c) || c == ';') {
    Accumulate(c);
  } else {
    RunParameterSequence(S.acc + 2, S.acc + S.acc_len, c);
    S.acc_len = 0;
  }
}

// Does what LocalAnsi does byte by byte, but draws runs of plain text at once and runs a sequence
// that lies whole in the text without going through the accumulator.
void LocalAnsiWrite(std::string_view text) {
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  const uint8_t* const end = p + text.size();
  while (p < end) {
    if (S.acc_len != 0) {
      LocalAnsi(*p++);
      continue;
    }
    const uint8_t* run = p;
    while (run < end && IsPlainForAnsi(*run)) ++run;
    if (run > p) {
      PutGlyphs(p, static_cast<size_t>(run - p));
      p = run;
      continue;
    }
    if (*p == kEsc && end - p >= 3 && p[1] == '[') {
      if (!IsDigit(p[2])) {
        RunBracketByte(p[2]);
        p += 3;
        continue;
      }
      const uint8_t* params = p + 2;
      const uint8_t* q = params;
      while (q < end && (IsDigit(*q) || *q == ';')) ++q;
      // A sequence cut off by the end of the text, or longer than the accumulator keeps, goes
      // the byte-by-byte way.
      if (q < end && static_cast<size_t>(q - p) <= kAccumulatorCap) {
        RunParameterSequence(params, q, *q);
        p = q + 1;
        continue;
      }
    }
    LocalAnsi(*p++);
  }
}

void ResetLocalScreen() {
  LocalScreen = Cells{};
  S = ScreenState{};
}

size_t LocalAnsiPending() { return S.acc_len; }

namespace {

bool ValidRegion(int x1, int y1, int x2, int y2) {
  return x1 >= 1 && x1 <= x2 && x2 <= kScreenColumns && y1 >= 1 && y1 <= y2 && y2 <= kScreenRows;
}

}  // namespace

void SaveScreenRegion(int x1, int y1, int x2, int y2, std::span<uint8_t, kScreenBytes> copy) {
  if (!ValidRegion(x1, y1, x2, y2)) return;
  size_t at = 0;
  for (int row = y1; row <= y2; ++row) {
    for (int col = x1; col <= x2; ++col) {
      const Cell& cell = LocalScreen.At(col, row);
      copy[at++] = cell.ch;
      copy[at++] = cell.attr;
    }
  }
}

void RestoreScreenRegion(int x1, int y1, int x2, int y2,
                         std::span<const uint8_t, kScreenBytes> copy) {
  if (!ValidRegion(x1, y1, x2, y2)) return;
  size_t at = 0;
  for (int row = y1; row <= y2; ++row) {
    for (int col = x1; col <= x2; ++col) {
      Cell& cell = LocalScreen.At(col, row);
      cell.ch = copy[at++];
      cell.attr = copy[at++];
    }
  }
}

}  // namespace bk
