// Shared by the screen tests: a fixture that draws on the local screen and on the fake line, a
// small independent ANSI terminal that replays what the caller got, and cell checks that print
// the screen when they fail.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "door/data/color_scheme.h"
#include "door/runtime/call_state.h"
#include "door/runtime/local_screen.h"
#include "door/screens/art_blocks.h"
#include "platform/cells.h"
#include "tests/unit/door_test.h"

namespace bk {

// A caller's ANSI terminal, as a BBS caller's program behaves: cursor moves stop at the screen's
// edges (ESC[255D lands in column 1), CR, LF, SGR, ESC[2J, ESC[r;cH, ESC[K. 80 x 25, no window.
class CallerTerminal {
 public:
  void Feed(std::string_view bytes) {
    for (char ch : bytes) Byte(static_cast<uint8_t>(ch));
  }
  const Cells& screen() const { return screen_; }
  uint8_t attr() const { return attr_; }

 private:
  void Byte(uint8_t c) {
    if (!seq_.empty()) {
      seq_ += static_cast<char>(c);
      if (seq_.size() == 2 && c != '[') {
        seq_.clear();
      } else if (seq_.size() > 2 && (c < '0' || c > '9') && c != ';') {
        Run();
        seq_.clear();
      }
      return;
    }
    switch (c) {
      case 27:
        seq_ = "\x1b";
        break;
      case '\r':
        screen_.cursor_col = 1;
        break;
      case '\n':
        if (screen_.cursor_row < kScreenRows) ++screen_.cursor_row;
        break;
      case 7:
        break;
      default:
        screen_.At(screen_.cursor_col, screen_.cursor_row) = {c, attr_};
        if (screen_.cursor_col < kScreenColumns) {
          ++screen_.cursor_col;
        } else if (screen_.cursor_row < kScreenRows) {
          screen_.cursor_col = 1;
          ++screen_.cursor_row;
        }
    }
  }

  void Run() {
    const char final = seq_.back();
    std::vector<int> params;
    std::string body = seq_.substr(2, seq_.size() - 3);
    size_t pos = 0;
    while (true) {
      size_t semi = body.find(';', pos);
      std::string part =
          body.substr(pos, semi == std::string::npos ? std::string::npos : semi - pos);
      params.push_back(part.empty() ? -1 : std::stoi(part));
      if (semi == std::string::npos) break;
      pos = semi + 1;
    }
    auto arg = [&](size_t i, int fallback) {
      return i < params.size() && params[i] >= 0 ? params[i] : fallback;
    };
    int& col = screen_.cursor_col;
    int& row = screen_.cursor_row;
    switch (final) {
      case 'A':
        row = std::max(1, row - arg(0, 1));
        break;
      case 'B':
        row = std::min(kScreenRows, row + arg(0, 1));
        break;
      case 'C':
        col = std::min(kScreenColumns, col + arg(0, 1));
        break;
      case 'D':
        col = std::max(1, col - arg(0, 1));
        break;
      case 'H':
        row = std::clamp(arg(0, 1), 1, kScreenRows);
        col = std::clamp(arg(1, 1), 1, kScreenColumns);
        break;
      case 'J':
        if (arg(0, 0) == 2) {
          for (Cell& cell : screen_.cell) cell = {' ', attr_};
          col = row = 1;
        }
        break;
      case 'K':
        for (int c = col; c <= kScreenColumns; ++c) screen_.At(c, row) = {' ', attr_};
        break;
      case 'm':
        for (size_t i = 0; i < params.size(); ++i) Rendition(arg(i, 0));
        break;
    }
  }

  void Rendition(int code) {
    static constexpr uint8_t kColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    if (code == 0) attr_ = 7;
    if (code == 1) attr_ |= 0x08;
    if (code == 5) attr_ |= 0x80;
    if (code >= 30 && code <= 37) attr_ = (attr_ & 0xF8) | kColour[code - 30];
    if (code >= 40 && code <= 47) attr_ = (attr_ & 0x8F) | (kColour[code - 40] << 4);
  }

  Cells screen_;
  uint8_t attr_ = 7;
  std::string seq_;
};

// The texts the caller's bytes were written as: DoorWriteLn's line end (light grey, CR LF, the
// colour restored) separates them, and the restoring SGR is taken off the next text.
inline std::vector<std::string> SplitAtLineEnds(const std::string& sent) {
  static const std::string kLineEnd = "\x1b[0;37;40m\r\n";
  std::vector<std::string> texts;
  size_t pos = 0;
  bool after_line_end = false;
  while (true) {
    size_t end = sent.find(kLineEnd, pos);
    std::string text = sent.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    if (after_line_end && text.rfind("\x1b[", 0) == 0) text.erase(0, text.find('m') + 1);
    texts.push_back(text);
    if (end == std::string::npos) break;
    pos = end + kLineEnd.size();
    after_line_end = true;
  }
  return texts;
}

// An art screen drawn in remote mode with extended ANSI on; on failure the local screen is
// printed, characters and attributes.
class ScreenTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    Call.AnsiEnabled = true;
    Colors.ExtendedAnsi = 1;
    // The call began just now, so the pauses have time left to wait in.
    Call.LogonTime = clock_.SecondsSinceMidnight();
    GoRemote();
  }

  void TearDown() override {
    DumpIfFailedSinceFresh();
    DoorTest::TearDown();
  }

  // A blank start for the next case of a table: fresh screens on both sides, default colours,
  // the art look. A failure in the case before prints its screen first.
  void Fresh() {
    DumpIfFailedSinceFresh();
    ResetLocalScreen();
    TakeSent();
    sent_.clear();
    Call.AnsiEnabled = true;
    Colors = ColorScheme{};
    Colors.ExtendedAnsi = 1;
  }

  // The dump with the pictures' code page 437 characters shown as their Unicode glyphs.
  static std::string Readable(const std::string& dump) {
    struct Glyph {
      uint8_t cp437;
      const char* utf8;
    };
    static constexpr Glyph kGlyphs[] = {
        {175, "\u00bb"}, {179, "\u2502"}, {180, "\u2524"}, {186, "\u2551"}, {187, "\u2557"},
        {188, "\u255d"}, {191, "\u2510"}, {192, "\u2514"}, {193, "\u2534"}, {194, "\u252c"},
        {196, "\u2500"}, {199, "\u255f"}, {200, "\u255a"}, {201, "\u2554"}, {205, "\u2550"},
        {206, "\u256c"}, {208, "\u2568"}, {210, "\u2565"}, {211, "\u2559"}, {214, "\u2553"},
        {216, "\u256a"}, {217, "\u2518"}, {218, "\u250c"}, {220, "\u2584"}, {221, "\u258c"},
        {222, "\u2590"}, {223, "\u2580"}, {254, "\u25a0"},
    };
    std::string out;
    for (char ch : dump) {
      const uint8_t c = static_cast<uint8_t>(ch);
      if (c < 128) {
        out += ch;
        continue;
      }
      const char* glyph = "?";
      for (const Glyph& g : kGlyphs) {
        if (g.cp437 == c) glyph = g.utf8;
      }
      out += glyph;
    }
    return out;
  }

  static int FailureCount() {
    const ::testing::TestResult* result =
        ::testing::UnitTest::GetInstance()->current_test_info()->result();
    int failures = 0;
    for (int i = 0; i < result->total_part_count(); ++i) {
      failures += result->GetTestPartResult(i).failed();
    }
    return failures;
  }

  // Prints the local screen, characters and attributes, when a check failed since Fresh.
  void DumpIfFailedSinceFresh() {
    const int failures = FailureCount();
    if (failures == failures_at_fresh_) return;
    failures_at_fresh_ = failures;
    std::string attrs;
    for (int row = 1; row <= kScreenRows; ++row) {
      for (int col = 1; col <= kScreenColumns; ++col) {
        static constexpr char kHex[] = "0123456789abcdef";
        attrs += kHex[LocalScreen.At(col, row).attr >> 4];
        attrs += kHex[LocalScreen.At(col, row).attr & 15];
      }
      attrs += '\n';
    }
    std::cerr << "Local screen (cursor " << LocalScreen.cursor_col << "," << LocalScreen.cursor_row
              << "):\n"
              << Readable(LocalScreen.DebugDump()) << "Attributes (background, foreground):\n"
              << attrs;
  }

  // Everything sent since the start, kept so several checks can read it.
  const std::string& Sent() {
    sent_ += TakeSent();
    return sent_;
  }

  // The caller's terminal after replaying everything sent.
  CallerTerminal Replay() {
    CallerTerminal terminal;
    terminal.Feed(Sent());
    return terminal;
  }

  // The caller sees the sysop's picture: rows 1-23 agree cell for cell (the status bar on rows
  // 24-25 is local only).
  void ExpectCallerSeesLocalScreen() {
    CallerTerminal terminal = Replay();
    for (int row = 1; row <= 23; ++row) {
      for (int col = 1; col <= kScreenColumns; ++col) {
        const Cell& local = LocalScreen.At(col, row);
        const Cell& remote = terminal.screen().At(col, row);
        if (local != remote) {
          ADD_FAILURE() << "caller and sysop differ at column " << col << ", row " << row
                        << ": local " << int(local.ch) << "/" << int(local.attr) << ", caller "
                        << int(remote.ch) << "/" << int(remote.attr);
          return;
        }
      }
    }
  }

  // No text of the picture was longer than 255 bytes; `length` limits the check to the start of
  // what was sent (a pause prompt's animation after a picture is one long run of short writes).
  void ExpectTextsFit(size_t length = std::string::npos) {
    for (const std::string& text : SplitAtLineEnds(Sent().substr(0, length))) {
      EXPECT_LE(text.size(), 255u) << "text starting " << text.substr(0, 40);
    }
  }

  static void ExpectCell(int col, int row, uint8_t ch, uint8_t attr) {
    const Cell& cell = LocalScreen.At(col, row);
    EXPECT_EQ(int(ch), int(cell.ch)) << "character at column " << col << ", row " << row;
    EXPECT_EQ(int(attr), int(cell.attr)) << "attribute at column " << col << ", row " << row;
  }

  static void ExpectText(int col, int row, std::string_view text, uint8_t attr) {
    for (size_t i = 0; i < text.size(); ++i) {
      ExpectCell(col + static_cast<int>(i), row, static_cast<uint8_t>(text[i]), attr);
    }
  }

  static void ExpectCursor(int col, int row) {
    EXPECT_EQ(col, LocalScreen.cursor_col) << "cursor column";
    EXPECT_EQ(row, LocalScreen.cursor_row) << "cursor row";
  }

  // The building blocks, as the caller's screen must show them.
  // `dividers`: rows made like the top row, which the sides skip.
  static void ExpectPanel(art::Rect p, art::Style style, const std::vector<int>& dividers = {}) {
    const art::StyleColors& colors = art::ColorsOf(style);
    SCOPED_TRACE("panel");
    ExpectCell(p.left, p.top, ' ', art::kFrame);
    ExpectCell(p.right, p.top, ' ', art::kFrame);
    ExpectCell(p.left, p.bottom, ' ', art::kFrame);
    ExpectCell(p.right, p.bottom, ' ', art::kFrame);
    for (int col = p.left + 1; col < p.right; ++col) {
      ExpectCell(col, p.top, art::kLowerHalf, art::kFrame);
      ExpectCell(col, p.bottom, art::kUpperHalf, art::kFrame);
    }
    for (int row = p.top + 1; row < p.bottom; ++row) {
      if (std::find(dividers.begin(), dividers.end(), row) != dividers.end()) continue;
      ExpectCell(p.left, row, ' ', art::kFrame);
      ExpectCell(p.left + 1, row, art::kLeftHalf, art::kFrame);
      ExpectCell(p.right - 1, row, art::kRightHalf, art::kFrame);
      ExpectCell(p.right, row, ' ', art::kFrame);
    }
    ExpectCell(p.left + 2, p.top + 1, colors.field_char, colors.field);
    ExpectCell(p.right - 2, p.top + 1, colors.field_char, colors.field);
    ExpectCell(p.left + 2, p.bottom - 1, colors.field_char, colors.field);
  }

  // A box of single lines; `first` on the top and left edges, `second` on the right and bottom.
  static void ExpectBox(art::Rect r, uint8_t first, uint8_t second) {
    ExpectCell(r.left, r.top, art::kTopLeft, first);
    ExpectCell(r.left, r.bottom, art::kBottomLeft, first);
    ExpectCell(r.right, r.top, art::kTopRight, second);
    ExpectCell(r.right, r.bottom, art::kBottomRight, second);
    for (int col = r.left + 1; col < r.right; ++col) {
      ExpectCell(col, r.top, art::kHorizontal, first);
      ExpectCell(col, r.bottom, art::kHorizontal, second);
    }
    for (int row = r.top + 1; row < r.bottom; ++row) {
      ExpectCell(r.left, row, art::kVertical, first);
      ExpectCell(r.right, row, art::kVertical, second);
    }
  }

  static void ExpectPlate(art::Rect r, art::Style style) {
    SCOPED_TRACE("plate");
    const art::StyleColors& colors = art::ColorsOf(style);
    ExpectBox(r, colors.light, colors.dark);
    EXPECT_EQ(colors.dark >> 4, LocalScreen.At(r.left + 1, r.top + 1).attr >> 4);
  }

  static void ExpectSunkenBox(art::Rect r, art::Style style) {
    SCOPED_TRACE("sunken box");
    const art::StyleColors& colors = art::ColorsOf(style);
    ExpectBox(r, colors.dark, colors.light);
  }

  // The shadow: the field character in dark grey one row down and two columns right of the
  // plate area, starting one row below its top.
  static void ExpectShadow(art::Rect r, art::Style style) {
    SCOPED_TRACE("shadow");
    const art::StyleColors& colors = art::ColorsOf(style);
    for (int row = r.top + 1; row <= r.bottom; ++row) {
      ExpectCell(r.right + 1, row, colors.field_char, art::kShadow);
      ExpectCell(r.right + 2, row, colors.field_char, art::kShadow);
    }
    for (int col = r.left + 2; col <= r.right + 2; ++col) {
      ExpectCell(col, r.bottom + 1, colors.field_char, art::kShadow);
    }
    ExpectCell(r.right + 3, r.top + 1, colors.field_char, colors.field);
    ExpectCell(r.left + 1, r.bottom + 1, colors.field_char, colors.field);
  }

  static void ExpectMarker(int col, int row, uint8_t attr) {
    SCOPED_TRACE("marker");
    ExpectCell(col, row, art::kMarkerChar, attr);
    ExpectCell(col + 1, row, art::kMarkerChar, attr);
    EXPECT_NE(art::kMarkerChar, LocalScreen.At(col - 1, row).ch);
    EXPECT_NE(art::kMarkerChar, LocalScreen.At(col + 2, row).ch);
  }

  // The picture's last row ends with SGR 0 and ESC[255D: at the caller the cursor is in column 1
  // of that row; locally it is on that row.
  void ExpectEndsHome(int row) {
    EXPECT_TRUE(Sent().ends_with("\x1b[0m\x1b[255D"));
    CallerTerminal terminal = Replay();
    EXPECT_EQ(1, terminal.screen().cursor_col) << "caller's cursor column";
    EXPECT_EQ(row, terminal.screen().cursor_row) << "caller's cursor row";
    EXPECT_EQ(row, LocalScreen.cursor_row) << "local cursor row";
  }

  std::string sent_;
  int failures_at_fresh_ = 0;
};

}  // namespace bk
