// A board's answer screen made safe to show: a small terminal of our own plays the board's bytes
// into a model of the card's area, and the door draws the model.
#include "door/screens/answer_screen.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "door/runtime/call_state.h"
#include "door/runtime/output.h"

namespace bk {
namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kBell = 0x07;
constexpr uint8_t kCancel = 0x18;      // CAN: ends any sequence
constexpr uint8_t kSubstitute = 0x1A;  // SUB: ends any sequence
constexpr uint8_t kCsi8 = 0x9B;
constexpr uint8_t kSt8 = 0x9C;

// At most this many parameters of a CSI are kept, each at most kMaxParameter: a hostile
// sequence of any length costs no more than its bytes.
constexpr size_t kMaxParameters = 16;
constexpr int kMaxParameter = 9999;

// ANSI colour numbers 0-7 as PC colours.
constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr AnswerCell kBlank{};

// The escapes that open a string whose content is dropped up to its end: OSC, DCS, SOS, PM, APC.
constexpr std::string_view kStringOpeners = "]PX^_";

class AnswerTerminal {
 public:
  void Feed(uint8_t c);
  const AnswerScreen& Screen() const { return screen_; }

 private:
  enum class State { kGround, kEscape, kEscapeIntermediate, kCsi, kString, kStringEscape };

  void Ground(uint8_t c);
  void Escape(uint8_t c);
  void Csi(uint8_t c);
  void StartCsi();
  void DispatchCsi(uint8_t final_byte);
  int Parameter(size_t i, int fallback) const;

  void Put(uint8_t glyph);
  void LineFeed() { row_ = std::min(row_ + 1, kAnswerRows); }
  void Blank(int row, int from_col, int to_col);
  void EraseInDisplay(int how);
  void EraseInLine(int how);
  void SelectGraphicRendition();
  uint8_t Attribute() const {
    return static_cast<uint8_t>(foreground_ + (bright_ ? 8 : 0) + 16 * background_ +
                                (blink_ ? 0x80 : 0));
  }
  void MoveTo(int row, int col) {
    row_ = std::clamp(row, 0, kAnswerRows - 1);
    col_ = std::clamp(col, 0, kAnswerColumns - 1);
  }

  AnswerScreen screen_;
  State state_ = State::kGround;
  // The cursor: col_ 0-79, row_ 0-22 inside the area, kAnswerRows below it (text there is cut).
  int col_ = 0;
  int row_ = 0;
  int saved_col_ = 0;
  int saved_row_ = 0;
  uint8_t foreground_ = 7;
  uint8_t background_ = 0;
  bool bright_ = false;
  bool blink_ = false;
  // The CSI being read.
  int parameters_[kMaxParameters] = {};
  size_t parameter_count_ = 0;
  bool foreign_ = false;  // a private marker, a sub-parameter or an intermediate: not ours
};

void AnswerTerminal::Feed(uint8_t c) {
  switch (state_) {
    case State::kGround:
      Ground(c);
      return;
    case State::kEscape:
    case State::kEscapeIntermediate:
      Escape(c);
      return;
    case State::kCsi:
      Csi(c);
      return;
    case State::kString:
      if (c == kBell || c == kSt8 || c == kCancel || c == kSubstitute) state_ = State::kGround;
      if (c == kEsc) state_ = State::kStringEscape;
      return;
    case State::kStringEscape:
      // ESC \ is the string terminator; any other escape ends the string and begins anew.
      state_ = State::kEscape;
      if (c == '\\') {
        state_ = State::kGround;
      } else {
        Escape(c);
      }
      return;
  }
}

void AnswerTerminal::Ground(uint8_t c) {
  if (c >= 0x20 && c != 0x7F && (c < 0x80 || c >= 0xA0)) {
    Put(c);
    return;
  }
  switch (c) {
    case kEsc:
      state_ = State::kEscape;
      break;
    case kCsi8:
      // Only the 7-bit form is ours: the 8-bit one is read to its end and dropped.
      StartCsi();
      foreign_ = true;
      break;
    case '\r':
      col_ = 0;
      break;
    case '\n':
      LineFeed();
      break;
    case '\b':
      col_ = std::max(col_ - 1, 0);
      break;
    case '\t':
      col_ = std::min((col_ / 8 + 1) * 8, kAnswerColumns - 1);
      break;
    case '\f':
      EraseInDisplay(2);
      break;
    default:
      break;  // every other control and C1 byte is dropped
  }
}

void AnswerTerminal::Escape(uint8_t c) {
  if (c == kEsc) {
    state_ = State::kEscape;
    return;
  }
  if (c == kCancel || c == kSubstitute) {
    state_ = State::kGround;
    return;
  }
  if (c < 0x20) return;  // a control inside an escape is dropped with it
  if (c >= 0x7F) {
    // Not part of any escape: the escape is dropped and the byte read afresh.
    state_ = State::kGround;
    Ground(c);
    return;
  }
  if (c <= 0x2F) {
    state_ = State::kEscapeIntermediate;  // charset designations, ESC #, ESC SP ...
    return;
  }
  if (state_ == State::kEscape) {
    if (c == '[') {
      StartCsi();
      return;
    }
    if (kStringOpeners.find(static_cast<char>(c)) != std::string_view::npos) {
      state_ = State::kString;
      return;
    }
    if (c == '7') {
      saved_col_ = col_;
      saved_row_ = std::min(row_, kAnswerRows - 1);
    }
    if (c == '8') MoveTo(saved_row_, saved_col_);
  }
  state_ = State::kGround;  // the final byte ends the escape; any other is dropped whole
}

void AnswerTerminal::StartCsi() {
  state_ = State::kCsi;
  parameter_count_ = 0;
  foreign_ = false;
}

void AnswerTerminal::Csi(uint8_t c) {
  if (c >= '0' && c <= '9') {
    if (parameter_count_ == 0) parameters_[parameter_count_++] = 0;
    int& p = parameters_[parameter_count_ - 1];
    p = std::min(p * 10 + (c - '0'), kMaxParameter);
    return;
  }
  if (c == ';') {
    if (parameter_count_ == 0) parameters_[parameter_count_++] = 0;
    if (parameter_count_ < kMaxParameters) {
      parameters_[parameter_count_++] = 0;
    } else {
      parameters_[kMaxParameters - 1] = 0;  // the parameters past the cap share the last slot
    }
    return;
  }
  if (c >= 0x3A && c <= 0x3F) {  // ':' and the private markers < = > ?
    foreign_ = true;
    return;
  }
  if (c >= 0x20 && c <= 0x2F) {
    foreign_ = true;
    return;
  }
  if (c >= 0x40 && c <= 0x7E) {
    state_ = State::kGround;
    if (!foreign_) DispatchCsi(c);
    return;
  }
  if (c == kEsc) {
    state_ = State::kEscape;
    return;
  }
  if (c == kCancel || c == kSubstitute) {
    state_ = State::kGround;
    return;
  }
  if (c < 0x20) return;
  state_ = State::kGround;  // DEL or a byte of 128 or more: the sequence is dropped
  Ground(c);
}

int AnswerTerminal::Parameter(size_t i, int fallback) const {
  if (i >= parameter_count_ || parameters_[i] == 0) return fallback;
  return parameters_[i];
}

void AnswerTerminal::DispatchCsi(uint8_t final_byte) {
  const int n = Parameter(0, 1);
  const int how = parameter_count_ == 0 ? 0 : parameters_[0];
  switch (final_byte) {
    case 'm':
      SelectGraphicRendition();
      break;
    case 'H':
    case 'f':
      MoveTo(Parameter(0, 1) - 1, Parameter(1, 1) - 1);
      break;
    case 'A':
      MoveTo(row_ - n, col_);
      break;
    case 'B':
      if (row_ < kAnswerRows) MoveTo(row_ + n, col_);  // below the area it stays there
      break;
    case 'C':
      col_ = std::min(col_ + n, kAnswerColumns - 1);
      break;
    case 'D':
      col_ = std::max(col_ - n, 0);
      break;
    case 'J':
      EraseInDisplay(how);
      break;
    case 'K':
      EraseInLine(how);
      break;
    case 's':
      saved_col_ = col_;
      saved_row_ = std::min(row_, kAnswerRows - 1);
      break;
    case 'u':
      MoveTo(saved_row_, saved_col_);
      break;
    default:
      break;  // queries, scroll regions, modes, ...: dropped
  }
}

void AnswerTerminal::SelectGraphicRendition() {
  if (parameter_count_ == 0) parameters_[parameter_count_++] = 0;
  for (size_t i = 0; i < parameter_count_; ++i) {
    const int p = parameters_[i];
    if ((p == 38 || p == 48) && i + 1 < parameter_count_) {
      // An extended colour: its own parameters (5;n or 2;r;g;b) are passed over with it.
      i += parameters_[i + 1] == 5 ? 2 : parameters_[i + 1] == 2 ? 4 : 1;
      continue;
    }
    if (p == 0) {
      foreground_ = 7;
      background_ = 0;
      bright_ = blink_ = false;
    } else if (p == 1) {
      bright_ = true;
    } else if (p == 5) {
      blink_ = true;
    } else if (p >= 30 && p <= 37) {
      foreground_ = kAnsiToPc[p - 30];
    } else if (p >= 40 && p <= 47) {
      background_ = kAnsiToPc[p - 40];
    }
  }
}

void AnswerTerminal::Put(uint8_t glyph) {
  if (row_ < kAnswerRows) screen_.cells[row_][col_] = {glyph, Attribute()};
  if (++col_ == kAnswerColumns) {
    col_ = 0;
    LineFeed();
  }
}

void AnswerTerminal::Blank(int row, int from_col, int to_col) {
  if (row >= kAnswerRows) return;
  for (int c = from_col; c <= to_col; ++c) screen_.cells[row][c] = kBlank;
}

void AnswerTerminal::EraseInDisplay(int how) {
  const int last_col = kAnswerColumns - 1;
  if (how == 0) {
    Blank(row_, col_, last_col);
    for (int r = row_ + 1; r < kAnswerRows; ++r) Blank(r, 0, last_col);
  } else if (how == 1) {
    for (int r = 0; r < std::min(row_, kAnswerRows); ++r) Blank(r, 0, last_col);
    Blank(row_, 0, col_);
  } else if (how == 2) {
    for (int r = 0; r < kAnswerRows; ++r) Blank(r, 0, last_col);
    MoveTo(0, 0);
  }
}

void AnswerTerminal::EraseInLine(int how) {
  if (how == 0) Blank(row_, col_, kAnswerColumns - 1);
  if (how == 1) Blank(row_, 0, col_);
  if (how == 2) Blank(row_, 0, kAnswerColumns - 1);
}

// A cell that looks like the cleared area: a blank on black.
bool LooksCleared(const AnswerCell& cell) { return cell.glyph == ' ' && (cell.attr & 0x70) == 0; }

// The columns of `row` (0-based) worth drawing: up to its last cell that does not look cleared.
int DrawnWidth(const AnswerScreen& screen, int row, int most) {
  const auto& cells = screen.cells[row];
  int width = most;
  while (width > 0 && LooksCleared(cells[width - 1])) --width;
  return width;
}

}  // namespace

std::string AnswerScreen::RowText(int row) const {
  std::string text;
  for (const AnswerCell& cell : cells[row - 1]) text += static_cast<char>(cell.glyph);
  const size_t end = text.find_last_not_of(' ');
  text.resize(end == std::string::npos ? 0 : end + 1);
  return text;
}

std::string AnswerScreen::Dump() const {
  std::string dump;
  for (int row = 1; row <= kAnswerRows; ++row) dump += RowText(row) + "\n";
  return dump;
}

AnswerScreen FilterAnswerScreen(std::string_view bytes) {
  AnswerTerminal terminal;
  for (char c : bytes) terminal.Feed(static_cast<uint8_t>(c));
  return terminal.Screen();
}

void DrawAnswerScreen(const AnswerScreen& screen) {
  ClearScreen();
  if (!Call.AnsiEnabled) {
    // Lines of text, each short of the last column so that none wraps; no line end after the
    // last one drawn, so the window never scrolls.
    int last = 0;
    for (int row = 0; row < kAnswerRows; ++row) {
      if (DrawnWidth(screen, row, kAnswerColumns - 1) > 0) last = row + 1;
    }
    for (int row = 0; row < last; ++row) {
      const int width = DrawnWidth(screen, row, kAnswerColumns - 1);
      std::string text;
      for (int col = 0; col < width; ++col) text += static_cast<char>(screen.cells[row][col].glyph);
      DoorWrite(text);
      if (row + 1 < last) DoorNewLine();
    }
    return;
  }
  for (int row = 0; row < kAnswerRows; ++row) {
    const int most = row == kAnswerRows - 1 ? kAnswerColumns - 1 : kAnswerColumns;
    const int width = DrawnWidth(screen, row, most);
    if (width == 0) continue;
    GotoXY(1, row + 1);
    std::string run;
    int run_attr = -1;
    for (int col = 0; col < width; ++col) {
      const AnswerCell& cell = screen.cells[row][col];
      if (cell.attr != run_attr) {
        DoorWrite(run);
        run.clear();
        run_attr = cell.attr;
        SetColor(run_attr % 16, run_attr / 16);
      }
      run += static_cast<char>(cell.glyph);
    }
    DoorWrite(run);
  }
  SetWhite();
}

}  // namespace bk
