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

std::string CursorRight(int n) { return "\x1b[" + std::to_string(n) + "C"; }

// One cell as sent: the colour change it needs, then its character.
struct Token {
  std::string bytes;
  int col;
};

std::vector<Token> RowTokens(const Picture& pic, int row, int first, int last, uint8_t& colour) {
  std::vector<Token> tokens;
  for (int col = first; col <= last; ++col) {
    const ArtCell& cell = pic.At(col, row);
    assert(cell.drawn && "a picture row is one unbroken run of cells");
    Token token{"", col};
    if (cell.attr != colour) token.bytes = ArtSgr(cell.attr);
    colour = cell.attr;
    token.bytes += static_cast<char>(cell.ch);
    tokens.push_back(std::move(token));
  }
  return tokens;
}

// Appends the texts of one row: as few pieces as fit kMaxPiece, each but the last ending with
// ESC[A so that its line end comes back to the same row, the next starting with ESC[nC where the
// previous stopped. The colour carries over, since DoorWriteLn restores it after the line end.
void AppendRow(std::vector<ArtText>& out, const std::vector<Token>& tokens, const std::string& lead,
               const std::string& tail, bool line_end) {
  static const std::string kUp = "\x1b[A";
  size_t next = 0;
  std::string piece = lead;
  while (true) {
    size_t rest = tail.size();
    for (size_t i = next; i < tokens.size(); ++i) rest += tokens[i].bytes.size();
    if (piece.size() + rest <= kMaxPiece) {
      for (size_t i = next; i < tokens.size(); ++i) piece += tokens[i].bytes;
      out.push_back({piece + tail, line_end});
      return;
    }
    const size_t start = next;
    // At least one cell is left for the next piece, which then also carries the tail.
    while (next + 1 < tokens.size() &&
           piece.size() + tokens[next].bytes.size() + kUp.size() <= kMaxPiece) {
      piece += tokens[next++].bytes;
    }
    if (next == start) {
      // A cell of a dozen bytes always fits; should it not, the rest goes whole, not forever.
      assert(false && "a single cell always fits a piece");
      for (size_t i = next; i < tokens.size(); ++i) piece += tokens[i].bytes;
      out.push_back({piece + tail, line_end});
      return;
    }
    out.push_back({piece + kUp, true});
    piece = CursorRight(tokens[next].col - 1);
  }
}

}  // namespace

const StyleColors& ColorsOf(Style style) {
  return style == Style::kMenu ? kMenuColors : kNoticeColors;
}

void Picture::Put(int col, int row, uint8_t ch, uint8_t attr) {
  assert(col >= 1 && col <= 80 && row >= 1 && row <= 25);
  cells_[(row - 1) * 80 + (col - 1)] = {ch, attr, true};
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
    for (int col = 1; col <= 80; ++col) {
      if (At(col, row).drawn) return row;
    }
  }
  return 0;
}

int Picture::BottomRow() const {
  for (int row = 25; row >= 1; --row) {
    for (int col = 1; col <= 80; ++col) {
      if (At(col, row).drawn) return row;
    }
  }
  return 0;
}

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

std::string ArtSgr(uint8_t attr) {
  std::string sgr = "\x1b[0";
  if (attr & 0x80) sgr += ";5";
  if (attr & 0x08) sgr += ";1";
  int fg = attr & 0x07;
  int bg = (attr >> 4) & 0x07;
  if (fg != 7) sgr += std::string(";3") + kAnsiDigit[fg];
  if (bg != 0) sgr += std::string(";4") + kAnsiDigit[bg];
  return sgr + "m";
}

std::vector<ArtText> PictureTexts(const Picture& pic, Ending ending) {
  std::vector<ArtText> out;
  const int top = pic.TopRow();
  const int bottom = pic.BottomRow();
  if (top == 0) return out;
  for (int row = top; row <= bottom; ++row) {
    int first = 1;
    while (first <= 80 && !pic.At(first, row).drawn) ++first;
    int last = 80;
    while (last >= 1 && !pic.At(last, row).drawn) --last;
    const bool final_row = row == bottom;
    std::string tail = "\x1b[40m";
    if (final_row && ending == Ending::kHome) tail = "\x1b[0m\x1b[255D";
    if (first > last) {
      // A blank row inside a picture: only its line end.
      out.push_back({final_row ? tail : "", !final_row});
      continue;
    }
    uint8_t colour = kRowStart;
    std::vector<Token> tokens = RowTokens(pic, row, first, last, colour);
    std::string lead = "\x1b[0;1m";
    if (first > 1) lead += CursorRight(first - 1);
    AppendRow(out, tokens, lead, tail, !final_row);
  }
  return out;
}

void SendPicture(const Picture& pic, Ending ending) {
  for (const ArtText& text : PictureTexts(pic, ending)) {
    if (text.line_end) {
      DoorWriteLn(text.text);
    } else {
      DoorWrite(text.text);
    }
  }
}

void SendLoneSgr40Line() { DoorWriteLn("\x1b[40m"); }

}  // namespace bk::art
