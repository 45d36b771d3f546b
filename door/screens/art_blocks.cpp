// The art look's building blocks and the sending of a picture, row by row, through DoorWrite.
#include "door/screens/art_blocks.h"

#include <cassert>

#include "door/runtime/output.h"

namespace bk::art {

namespace {

constexpr StyleColors kMenuColors = {kMenuFieldChar, kMenuField, kPlateLight, kPlateDark};
constexpr StyleColors kNoticeColors = {kNoticeFieldChar, kNoticeField, kNoticeLight, kNoticeDark};

// ANSI colour digits of the PC colour numbers 0-7.
constexpr char kAnsiDigit[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

bool IsField(const ArtCell& cell) {
  return cell.drawn && ((cell.ch == kMenuFieldChar && cell.attr == kMenuField) ||
                        (cell.ch == kNoticeFieldChar && cell.attr == kNoticeField));
}

// A single-line box; `first` colours the top and left edges with both left corners, `second`
// the right and bottom edges with both right corners. Inside stays as it is.
void DrawBoxEdges(Picture& pic, Rect r, uint8_t first, uint8_t second) {
  for (int col = r.left + 1; col < r.right; ++col) {
    pic.Put(col, r.top, kHorizontal, first);
    pic.Put(col, r.bottom, kHorizontal, second);
  }
  for (int row = r.top + 1; row < r.bottom; ++row) {
    pic.Put(r.left, row, kVertical, first);
    pic.Put(r.right, row, kVertical, second);
  }
  pic.Put(r.left, r.top, kTopLeft, first);
  pic.Put(r.left, r.bottom, kBottomLeft, first);
  pic.Put(r.right, r.top, kTopRight, second);
  pic.Put(r.right, r.bottom, kBottomRight, second);
}

// ESC[nC appended to out; n is a column count below 1000.
void AppendCursorRight(std::string& out, int n) {
  char buf[8] = {'\x1b', '['};
  size_t len = 2;
  if (n >= 100) buf[len++] = static_cast<char>('0' + n / 100);
  if (n >= 10) buf[len++] = static_cast<char>('0' + n / 10 % 10);
  buf[len++] = static_cast<char>('0' + n % 10);
  buf[len++] = 'C';
  out.append(buf, len);
}

// The bytes of one row's cells, each with the colour change it needs before its character, in
// one buffer; cell i of the row (column first + i) is bytes[start[i], start[i + 1]).
struct RowBytes {
  std::string bytes;
  std::array<uint16_t, 81> start;
  size_t count = 0;
  size_t Size(size_t from, size_t to) const { return start[to] - start[from]; }
};

void FillRowBytes(RowBytes& row_bytes, const Picture& pic, int row, int first, int last,
                  uint8_t& colour) {
  row_bytes.bytes.clear();
  row_bytes.count = 0;
  for (int col = first; col <= last; ++col) {
    const ArtCell& cell = pic.At(col, row);
    assert(cell.drawn && "a picture row is one unbroken run of cells");
    row_bytes.start[row_bytes.count++] = static_cast<uint16_t>(row_bytes.bytes.size());
    if (cell.attr != colour) AppendArtSgr(row_bytes.bytes, cell.attr);
    colour = cell.attr;
    row_bytes.bytes += static_cast<char>(cell.ch);
  }
  row_bytes.start[row_bytes.count] = static_cast<uint16_t>(row_bytes.bytes.size());
}

// Appends the texts of one row: as few pieces as fit kMaxPiece, each but the last ending with
// ESC[A so that its line end comes back to the same row, the next starting with ESC[nC where the
// previous stopped. The colour carries over, since DoorWriteLn restores it after the line end.
void AppendRow(std::vector<ArtText>& out, const RowBytes& cells, int first, std::string piece,
               std::string_view tail, bool line_end) {
  constexpr std::string_view kUp = "\x1b[A";
  const size_t n = cells.count;
  size_t next = 0;
  while (true) {
    if (piece.size() + cells.Size(next, n) + tail.size() <= kMaxPiece) {
      piece.append(cells.bytes, cells.start[next], cells.Size(next, n));
      piece += tail;
      out.push_back({std::move(piece), line_end});
      return;
    }
    const size_t begin = next;
    // At least one cell is left for the next piece, which then also carries the tail.
    while (next + 1 < n && piece.size() + cells.Size(begin, next + 1) + kUp.size() <= kMaxPiece) {
      ++next;
    }
    if (next == begin) {
      // A cell of a dozen bytes always fits; should it not, the rest goes whole, not forever.
      assert(false && "a single cell always fits a piece");
      piece.append(cells.bytes, cells.start[next], cells.Size(next, n));
      piece += tail;
      out.push_back({std::move(piece), line_end});
      return;
    }
    piece.append(cells.bytes, cells.start[begin], cells.Size(begin, next));
    piece += kUp;
    out.push_back({std::move(piece), true});
    piece.clear();
    AppendCursorRight(piece, first + static_cast<int>(next) - 1);
  }
}

}  // namespace

const StyleColors& ColorsOf(Style style) {
  return style == Style::kMenu ? kMenuColors : kNoticeColors;
}

void Picture::Put(int col, int row, uint8_t ch, uint8_t attr) {
  assert(col >= 1 && col <= 80 && row >= 1 && row <= 25);
  cells_[(row - 1) * 80 + (col - 1)] = {ch, attr, true};
  uint8_t& first = first_[row - 1];
  uint8_t& last = last_[row - 1];
  if (first == 0 || col < first) first = static_cast<uint8_t>(col);
  if (col > last) last = static_cast<uint8_t>(col);
}

void Picture::Text(int col, int row, std::string_view text, uint8_t attr) {
  for (char c : text) Put(col++, row, static_cast<uint8_t>(c), attr);
}

void Picture::Fill(Rect area, uint8_t ch, uint8_t attr) {
  for (int row = area.top; row <= area.bottom; ++row) {
    for (int col = area.left; col <= area.right; ++col) Put(col, row, ch, attr);
  }
}

const ArtCell& Picture::At(int col, int row) const { return cells_[(row - 1) * 80 + (col - 1)]; }

int Picture::TopRow() const {
  for (int row = 1; row <= 25; ++row) {
    if (last_[row - 1] != 0) return row;
  }
  return 0;
}

int Picture::BottomRow() const {
  for (int row = 25; row >= 1; --row) {
    if (last_[row - 1] != 0) return row;
  }
  return 0;
}

int Picture::FirstColumn(int row) const { return first_[row - 1]; }
int Picture::LastColumn(int row) const { return last_[row - 1]; }

void DrawPanel(Picture& pic, Rect p, Style style) {
  const StyleColors& colors = ColorsOf(style);
  DrawDivider(pic, p.left, p.right, p.top);
  for (int row = p.top + 1; row < p.bottom; ++row) {
    pic.Put(p.left, row, ' ', kFrame);
    pic.Put(p.left + 1, row, kLeftHalf, kFrame);
    for (int col = p.left + 2; col <= p.right - 2; ++col) {
      pic.Put(col, row, colors.field_char, colors.field);
    }
    pic.Put(p.right - 1, row, kRightHalf, kFrame);
    pic.Put(p.right, row, ' ', kFrame);
  }
  pic.Put(p.left, p.bottom, ' ', kFrame);
  for (int col = p.left + 1; col < p.right; ++col) pic.Put(col, p.bottom, kUpperHalf, kFrame);
  pic.Put(p.right, p.bottom, ' ', kFrame);
}

void DrawDivider(Picture& pic, int left, int right, int row) {
  pic.Put(left, row, ' ', kFrame);
  for (int col = left + 1; col < right; ++col) pic.Put(col, row, kLowerHalf, kFrame);
  pic.Put(right, row, ' ', kFrame);
}

void DrawShadow(Picture& pic, Rect plate, Style style) {
  const StyleColors& colors = ColorsOf(style);
  for (int row = plate.top + 1; row <= plate.bottom + 1 && row <= 25; ++row) {
    for (int col = plate.left + 2; col <= plate.right + 2 && col <= 80; ++col) {
      if (IsField(pic.At(col, row))) pic.Put(col, row, colors.field_char, kShadow);
    }
  }
}

void DrawPlate(Picture& pic, Rect plate, Style style) {
  const StyleColors& colors = ColorsOf(style);
  pic.Fill({plate.left + 1, plate.top + 1, plate.right - 1, plate.bottom - 1}, ' ', colors.dark);
  DrawBoxEdges(pic, plate, colors.light, colors.dark);
}

void DrawRaisedPlate(Picture& pic, Rect plate, Style style) {
  DrawShadow(pic, plate, style);
  DrawPlate(pic, plate, style);
}

void DrawSunkenBox(Picture& pic, Rect box, Style style) {
  const StyleColors& colors = ColorsOf(style);
  DrawBoxEdges(pic, box, colors.dark, colors.light);
}

void DrawItemLine(Picture& pic, int key_col, int row, char key, std::string_view label) {
  pic.Put(key_col, row, static_cast<uint8_t>(key), kPlateDark);
  pic.Put(key_col + 1, row, ' ', kPlateDark);
  pic.Text(key_col + 2, row, "- ", kPlateLight);
  pic.Text(key_col + 4, row, label, kItemLabel);
}

void DrawMarker(Picture& pic, int col, int row, uint8_t attr) {
  pic.Put(col, row, kMarkerChar, attr);
  pic.Put(col + 1, row, kMarkerChar, attr);
}

void AppendArtSgr(std::string& out, uint8_t attr) {
  char sgr[16] = {'\x1b', '[', '0'};
  size_t len = 3;
  if (attr & 0x80) {
    sgr[len++] = ';';
    sgr[len++] = '5';
  }
  if (attr & 0x08) {
    sgr[len++] = ';';
    sgr[len++] = '1';
  }
  const int fg = attr & 0x07;
  const int bg = (attr >> 4) & 0x07;
  if (fg != 7) {
    sgr[len++] = ';';
    sgr[len++] = '3';
    sgr[len++] = kAnsiDigit[fg];
  }
  if (bg != 0) {
    sgr[len++] = ';';
    sgr[len++] = '4';
    sgr[len++] = kAnsiDigit[bg];
  }
  sgr[len++] = 'm';
  out.append(sgr, len);
}

std::string ArtSgr(uint8_t attr) {
  std::string sgr;
  AppendArtSgr(sgr, attr);
  return sgr;
}

std::vector<ArtText> PictureTexts(const Picture& pic, Ending ending) {
  std::vector<ArtText> out;
  const int top = pic.TopRow();
  const int bottom = pic.BottomRow();
  if (top == 0) return out;
  out.reserve(static_cast<size_t>(bottom - top + 1));
  RowBytes cells;
  for (int row = top; row <= bottom; ++row) {
    const int first = pic.FirstColumn(row);
    const int last = pic.LastColumn(row);
    const bool final_row = row == bottom;
    const std::string_view tail =
        final_row && ending == Ending::kHome ? "\x1b[0m\x1b[255D" : "\x1b[40m";
    if (first == 0) {
      // A blank row inside a picture: only its line end.
      out.push_back({final_row ? std::string(tail) : std::string(), !final_row});
      continue;
    }
    uint8_t colour = kRowStart;
    FillRowBytes(cells, pic, row, first, last, colour);
    std::string lead = "\x1b[0;1m";
    if (first > 1) AppendCursorRight(lead, first - 1);
    AppendRow(out, cells, first, std::move(lead), tail, !final_row);
  }
  return out;
}

void SendPicture(const Picture& pic, Ending ending) { SendTexts(PictureTexts(pic, ending)); }

void SendTexts(const std::vector<ArtText>& texts) {
  for (const ArtText& text : texts) {
    if (text.line_end) {
      DoorWriteLn(text.text);
    } else {
      DoorWrite(text.text);
    }
  }
}

void SendLoneSgr40Line() { DoorWriteLn("\x1b[40m"); }

}  // namespace bk::art
