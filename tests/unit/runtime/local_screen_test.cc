// LocalAnsi and the local screen's console behaviour: cursor moves, colours, clears, wrap and
// scroll inside the window, and hostile input that must never reach rows 24-25.
#include "door/runtime/local_screen.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "door/runtime/output.h"
#include "tests/unit/door_test.h"

namespace bk {
namespace {

// Bytes go in through LocalAnsiWrite or LocalAnsi, and the tests then read back the shared
// LocalScreen cells, the cursor, the colour and the number of bytes held in an unfinished
// sequence. That state lives outside the fixture, so table-driven tests reset it or set the colour
// before each case. Tests that guard the status rows call MarkStatusRows first, send their output,
// and finish with ExpectStatusRowsIntact, which compares against the copy taken at the start. The
// later tests compare whole-text writes with single-byte writes and copy screen regions out and
// back.
class LocalAnsiTest : public DoorTest {
 protected:
  void Feed(std::string_view bytes) { LocalAnsiWrite(bytes); }
  int Col() const { return WhereX(); }
  int Line() const { return WhereY(); }
  // Fills rows 24-25 with a pattern that door output must never touch.
  void MarkStatusRows() {
    // The cells are written directly because output through the interpreter stays in rows 1-23 and
    // could not place the pattern.
    for (int row = 24; row <= 25; ++row) {
      for (int col = 1; col <= 80; ++col) LocalScreen.At(col, row) = Cell{'#', 0x70};
    }
    marked_ = LocalScreen;
  }
  // Needs an earlier MarkStatusRows, since marked_ holds no pattern before that. A failed ASSERT
  // here leaves only this helper, at the first differing cell; the calling test goes on.
  void ExpectStatusRowsIntact() const {
    for (int row = 24; row <= 25; ++row) {
      for (int col = 1; col <= 80; ++col) {
        ASSERT_EQ(marked_.At(col, row), LocalScreen.At(col, row)) << col << "," << row;
      }
    }
  }
  Cells marked_;
};

// The expected position is column first, while the sequences themselves carry the row first:
// "\x1b[12;5H" ends at col 5, row 12.
struct CursorCase {
  const char* name;
  const char* bytes;
  int col, row;
};

TEST_F(LocalAnsiTest, CursorPositioning) {
  // A move that would leave the window is dropped whole, not clamped: from row 5, 18 down reaches
  // 23, but 19 down stays at 5. Coordinates wrap at 256, so 259;261 means row 3, column 5. In the
  // last case the semicolon closes the sequence, and "5H" is then drawn as text from column 3,
  // which leaves the cursor in column 5.
  const CursorCase cases[] = {
      {"row and column", "\x1b[12;5H", 5, 12},
      {"F is H", "\x1b[12;5F", 5, 12},
      {"row only", "\x1b[7H", 1, 7},
      {"dangling semicolon leaves cursor", "\x1b[3;3H\x1b[7;H", 3, 3},
      {"bare home", "\x1b[3;3H\x1b[H", 1, 1},
      {"below the window is ignored", "\x1b[3;3H\x1b[24;1H", 3, 3},
      {"row 0 is ignored", "\x1b[3;3H\x1b[0;1H", 3, 3},
      {"column 81 is ignored", "\x1b[3;3H\x1b[3;81H", 3, 3},
      {"row 23 column 80", "\x1b[23;80H", 80, 23},
      {"coordinates are bytes", "\x1b[259;261H", 5, 3},
      {"up above the window is ignored", "\x1b[5;1H\x1b[10A", 1, 5},
      {"up", "\x1b[5;1H\x1b[3A", 1, 2},
      {"down", "\x1b[5;1H\x1b[18B", 1, 23},
      {"down past the window is ignored", "\x1b[5;1H\x1b[19B", 1, 5},
      {"right", "\x1b[5;1H\x1b[79C", 80, 5},
      {"right past 80 is ignored", "\x1b[5;1H\x1b[80C", 1, 5},
      {"left", "\x1b[5;10H\x1b[9D", 1, 5},
      {"one step each way", "\x1b[5;5H\x1b[A\x1b[C\x1b[C\x1b[B\x1b[B\x1b[D", 6, 6},
      {"single steps stop at the edge", "\x1b[A\x1b[D", 1, 1},
      {"save and restore", "\x1b[4;9H\x1b[s\x1b[20;70H\x1b[u", 9, 4},
      {"restore without save goes home", "\x1b[4;9H\x1b[u", 1, 1},
      {"semicolon right after the bracket ends the sequence", "\x1b[3;3H\x1b[;5H", 5, 3},
  };
  for (const CursorCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A clean start for each case; otherwise a cursor saved by an earlier case would spoil
    // "restore without save goes home".
    ResetLocalScreen();
    Feed(c.bytes);
    EXPECT_EQ(c.col, Col());
    EXPECT_EQ(c.row, Line());
    EXPECT_EQ(0u, LocalAnsiPending());
  }
}

struct ColorCase {
  const char* name;
  uint8_t before;
  const char* bytes;
  uint8_t after;
};

TEST_F(LocalAnsiTest, GraphicRendition) {
  // The attribute byte holds the foreground in bits 0-2, bright in bit 3, the background in bits
  // 4-6 and blink in bit 7. ANSI numbers colours differently: 46 is cyan, stored as 3, so 0x8F
  // becomes 0xBF. Unlike coordinates, codes do not wrap at 256: 286 would otherwise act as 30 and
  // turn 0x1E into 0x18.
  const ColorCase cases[] = {
      {"bright red on blue keeps blink", 0x80, "\x1b[1;31;44m", 0x80 | 4 | 8 | 16},
      {"reset", 0xFF, "\x1b[0m", 7},
      {"empty m changes nothing", 0x1E, "\x1b[m", 0x1E},
      {"blink", 0x07, "\x1b[5m", 0x87},
      {"foreground keeps bright and background", 0x9C, "\x1b[32m", 0x9A},
      {"background keeps blink and foreground", 0x8F, "\x1b[46m", 0xBF},
      {"trailing empty parameter is a reset", 0x1E, "\x1b[1;m", 7},
      {"unknown codes ignored", 0x1E, "\x1b[2;38;48;286m", 0x1E},
      {"J other than 2 does nothing", 0x1E, "\x1b[1J", 0x1E},
  };
  for (const ColorCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetLocalScreen();
    SetLocalAttribute(c.before);
    Feed(c.bytes);
    EXPECT_EQ(c.after, LocalAttribute());
  }
}

TEST_F(LocalAnsiTest, AnsiColorTextRoundTripsEveryAttribute) {
  for (int attr = 0; attr < 256; ++attr) {
    // The XOR makes the starting foreground, bright bit and background all differ from the target,
    // so a sequence that failed to set one of them would show. For 0x1E the start is 0x44.
    SetLocalAttribute(static_cast<uint8_t>(attr ^ 0x5A));
    Feed(AnsiColorText(static_cast<uint8_t>(attr)));
    // substr(1) drops the ESC, so a failure message prints the sequence as text and does not
    // recolour the terminal.
    ASSERT_EQ(attr, LocalAttribute()) << AnsiColorText(static_cast<uint8_t>(attr)).substr(1);
  }
}

TEST_F(LocalAnsiTest, SequenceSplitAcrossWritesActsAsOne) {
  Feed("\x1b");
  Feed("[1;3");
  // The count includes the introducer: ESC, bracket, 1, semicolon and 3 make five.
  EXPECT_EQ(5u, LocalAnsiPending());
  Feed("3m");
  EXPECT_EQ(0x0E, LocalAttribute());
  EXPECT_EQ(' ', LocalScreen.At(1, 1).ch);
}

TEST_F(LocalAnsiTest, EscapeNotFollowedByBracketIsShown) {
  // The ESC is held back until the next byte decides, then both bytes are drawn in order.
  Feed("\x1bx");
  EXPECT_EQ(27, LocalScreen.At(1, 1).ch);
  EXPECT_EQ('x', LocalScreen.At(2, 1).ch);
  // A second ESC shows the first and opens a new sequence.
  Feed("\x1b\x1b[1m");
  EXPECT_EQ(27, LocalScreen.At(3, 1).ch);
  EXPECT_EQ(4, Col());
  EXPECT_EQ(0x0F, LocalAttribute());
  // Unknown bytes right after the bracket are dropped, drawing nothing.
  Feed("\x1b[J\x1b[?");
  EXPECT_EQ(4, Col());
  EXPECT_EQ(0u, LocalAnsiPending());
}

TEST_F(LocalAnsiTest, ControlBytes) {
  Feed("abc\b");
  EXPECT_EQ("ab", Row(1));
  EXPECT_EQ(3, Col());
  // DEL erases to the left just as backspace does.
  Feed("\x7f");
  EXPECT_EQ("a", Row(1));
  Feed("\r\x08");
  EXPECT_EQ("a", Row(1));
  EXPECT_EQ(1, Col());
  // The explicit length is needed: as a plain C string this would be empty and no byte would be
  // sent.
  Feed(std::string("\0", 1));
  EXPECT_EQ(1, Col());
  Feed("\t");
  EXPECT_EQ(9, Col());
  // Tab stops lie eight columns apart at 1, 9, 17: the x moves the cursor to 10, and the tab goes
  // on to 17.
  Feed("x\t");
  EXPECT_EQ(17, Col());
  // No stop is left after column 79, so the tab wraps to the start of the next row.
  Feed("\x1b[1;79H\t");
  EXPECT_EQ(1, Col());
  EXPECT_EQ(2, Line());
  Feed("\a");
  EXPECT_EQ(1, console_.beeps);
  EXPECT_EQ(1, Col());
  Feed("\x01\x0c");  // a control byte is drawn as its glyph; form feed clears
  EXPECT_EQ("", Row(2));
  EXPECT_EQ(1, Col());
  EXPECT_EQ(1, Line());
}

TEST_F(LocalAnsiTest, ClearsUseTheCurrentAttributeAndSpareTheStatusBar) {
  MarkStatusRows();
  // Bold and blue background turn the default 7 into 7 + 8 + 16 = 0x1F, which the cleared cells
  // must carry.
  Feed("\x1b[1;44mhello\x1b[2J");
  EXPECT_EQ(Cell({' ', 0x1F}), LocalScreen.At(1, 1));
  EXPECT_EQ(Cell({' ', 0x1F}), LocalScreen.At(80, 23));
  EXPECT_EQ(1, Col());
  ExpectStatusRowsIntact();
  // The erase runs from the cursor to column 80, so it takes c to f with the new colour 7 and
  // leaves "ab" in the old one.
  Feed("\x1b[5;1Habcdef\x1b[5;3H\x1b[0m\x1b[K");
  EXPECT_EQ("ab", Row(5));
  EXPECT_EQ(Cell({' ', 7}), LocalScreen.At(80, 5));
  EXPECT_EQ(Cell({'b', 0x1F}), LocalScreen.At(2, 5));
}

TEST_F(LocalAnsiTest, WrapAndScrollStayInTheWindow) {
  MarkStatusRows();
  Feed("top\r\n");
  // The text left the cursor on row 2, so 21 line feeds reach row 23 without scrolling; the next
  // one pushes "top" out.
  for (int i = 0; i < 21; ++i) Feed("\n");
  EXPECT_EQ(23, Line());
  EXPECT_EQ("top", Row(1));
  Feed("\n");
  EXPECT_EQ("", Row(1));
  EXPECT_EQ(23, Line());
  Feed(std::string(79, 'a'));
  EXPECT_EQ(80, Col());
  Feed("b");  // the 80th column wraps at once, scrolling the window
  EXPECT_EQ(1, Col());
  EXPECT_EQ(23, Line());
  EXPECT_EQ(std::string(79, 'a') + "b", Row(22));
  ExpectStatusRowsIntact();
}

TEST_F(LocalAnsiTest, StatusRowsScrollOnTheirOwn) {
  Feed("window");
  // Selecting rows also moves the cursor to the first of them, which the next check relies on.
  SetActiveRows(24, 25);
  EXPECT_EQ(24, Line());
  // Three lines in two rows force one scroll: "one" is lost, and "two" moves up from row 25 to 24.
  LocalWriteText("one\r\ntwo\r\nthree");
  EXPECT_EQ("two", Row(24));
  EXPECT_EQ("three", Row(25));
  LocalGotoXY(1, 10);  // outside the active rows: ignored
  EXPECT_EQ(25, Line());
  SetActiveRows(1, 23);
  EXPECT_EQ("window", Row(1));
}

TEST_F(LocalAnsiTest, ACursorSetByHandIsKeptInTheWindow) {
  MarkStatusRows();
  LocalScreen.cursor_row = 25;
  LocalScreen.cursor_col = 90;
  Feed("x");
  EXPECT_EQ('x', LocalScreen.At(80, 22).ch);  // drawn at (80, 23), then the wrap scrolled
  ExpectStatusRowsIntact();
}

TEST_F(LocalAnsiTest, BinaryNoiseNeverLeavesTheWindow) {
  MarkStatusRows();
  // The fixed seed repeats the same noise in every run, so a failure can be reproduced.
  std::mt19937 rng(1234);
  std::uniform_int_distribution<int> byte(0, 255);
  // Noise weighted towards the interpreter's own bytes, so that sequences really open.
  const std::string interesting = "\x1b[;0123456789HFABCDJKmsu\b\t\r\n\x0c";
  for (int i = 0; i < 300000; ++i) {
    int r = byte(rng);
    // About half the bytes come from the list; the rest are a second draw over all 256 values.
    uint8_t c = r < 128 ? static_cast<uint8_t>(interesting[r % interesting.size()])
                        : static_cast<uint8_t>(byte(rng));
    LocalAnsi(c);
    ASSERT_LE(LocalAnsiPending(), 255u);
    ASSERT_GE(Col(), 1);
    ASSERT_LE(Col(), 80);
    ASSERT_GE(Line(), 1);
    ASSERT_LE(Line(), 23);
  }
  ExpectStatusRowsIntact();
}

TEST_F(LocalAnsiTest, LongParameterRunsAreCapped) {
  MarkStatusRows();
  // The cap of 255 counts ESC and the bracket, so 253 digits are kept and later ones are dropped.
  // The final letter must still close the sequence although the buffer is full.
  Feed("\x1b[");
  for (int i = 0; i < 10000; ++i) {
    LocalAnsi('2');
    ASSERT_LE(LocalAnsiPending(), 255u);
  }
  EXPECT_EQ(255u, LocalAnsiPending());
  Feed("H");
  EXPECT_EQ(0u, LocalAnsiPending());
  EXPECT_EQ(1, Col());
  EXPECT_EQ(1, Line());
  // The second sequence names a valid row 3 but an impossible column, so the cursor must stay on
  // row 1, where "ok" then appears.
  Feed("\x1b[1" + std::string(10000, ';') + "m" + "\x1b[3;" + std::string(10000, '9') + "H");
  EXPECT_EQ(0u, LocalAnsiPending());
  EXPECT_EQ(1, Line());
  Feed("ok");
  EXPECT_EQ("ok", Row(1));
  ExpectStatusRowsIntact();
}

// A whole text through LocalAnsiWrite (or LocalWriteText) leaves exactly what its bytes leave fed
// one at a time to LocalAnsi (or LocalPutByte): cells, cursor, colour, open sequence and beeps.
TEST_F(LocalAnsiTest, WholeTextsActAsTheirBytesOneByOne) {
  struct Start {
    int top, bottom, col, row;
  };
  // The full window; a short one that scrolls often; a cursor placed by hand outside it.
  const Start kStarts[] = {{1, 23, 1, 1}, {6, 9, 70, 8}, {3, 12, 95, 25}};
  auto texts = [] {
    // In the fourth text, ESC, bracket and 0 plus 252 semicolons fill the 255 kept bytes exactly,
    // so "1;31" arrives too late. The last text gives its length of 10 because it begins and ends
    // with a NUL.
    std::vector<std::string> list = {
        std::string(200, 'x') + "\r\n" + std::string(79, 'y') + "z\n",  // wraps at column 80
        "\x1b[1;33mA\x1b[5;10HB\x1b[s\x1b[2Cq\x1b[u\x1b[K\x1b[0m",
        "cut at the end \x1b[1;3",  // sequence still open
        // Longer than the accumulator keeps: the colour after the cut is never seen.
        "\x1b[" + std::string(300, '7') + "Cafter\x1b[0" + std::string(252, ';') + "1;31mred",
        "\x1b[;5mx\x1b[mx\x1b[Hy\x1b\x1b[2Jz\x1b",  // bracket bytes; ESC ESC; lone ESC
        std::string("\0\a\b\t\f\x7f\xdb\x1bq\0", 10) + "tab\tbs\b\b",
    };
    std::mt19937 rng(99);
    // Single bytes of the interpreter's own and a few longer pieces, picked at random.
    const std::string bytes("\x1b[;1mHJKACsu\r\n\b\t\a\x0c\xb0", 19);
    const std::string longer[] = {std::string(1, '\0'), "37", "44", "plain words ",
                                  std::string(90, '-')};
    for (int t = 0; t < 40; ++t) {
      std::string text;
      for (int i = 0; i < 400; ++i) {
        // There are 19 single bytes and 5 pieces, so pick runs from 0 to 23: below 19 it takes one
        // byte, and 19 takes the NUL piece.
        const size_t pick = rng() % (bytes.size() + std::size(longer));
        text += pick < bytes.size() ? bytes.substr(pick, 1) : longer[pick - bytes.size()];
      }
      list.push_back(text);
    }
    return list;
  }();
  struct Outcome {
    Cells screen;
    uint8_t attr;
    size_t pending;
    int beeps;
    bool operator==(const Outcome&) const = default;
  };
  // Both ways of feeding must start from the same state, so everything that Outcome compares is
  // set anew for each run. The lambdas passed as feed capture nothing, which lets them convert to
  // a plain function pointer.
  auto run = [&](const Start& start, const std::string& text, void (*feed)(const std::string&)) {
    ResetLocalScreen();
    console_.beeps = 0;
    SetActiveRows(start.top, start.bottom);
    // Placed after SetActiveRows, which moves the cursor itself and would undo a position set
    // earlier.
    LocalScreen.cursor_col = start.col;
    LocalScreen.cursor_row = start.row;
    // A colour other than the default 7 makes resets in the text visible.
    SetLocalAttribute(0x1E);
    feed(text);
    return Outcome{LocalScreen, LocalAttribute(), LocalAnsiPending(), console_.beeps};
  };
  for (const Start& start : kStarts) {
    for (size_t i = 0; i < texts.size(); ++i) {
      SCOPED_TRACE("window " + std::to_string(start.top) + "-" + std::to_string(start.bottom) +
                   ", text " + std::to_string(i));
      const std::string& text = texts[i];
      const Outcome whole = run(start, text, [](const std::string& t) { LocalAnsiWrite(t); });
      const Outcome bytes = run(start, text, [](const std::string& t) {
        for (char c : t) LocalAnsi(static_cast<uint8_t>(c));
      });
      ASSERT_TRUE(whole == bytes) << "LocalAnsiWrite:\n"
                                  << whole.screen.DebugDump() << "byte by byte:\n"
                                  << bytes.screen.DebugDump();
      const Outcome text_whole = run(start, text, [](const std::string& t) { LocalWriteText(t); });
      const Outcome text_bytes = run(start, text, [](const std::string& t) {
        for (char c : t) LocalPutByte(static_cast<uint8_t>(c));
      });
      ASSERT_TRUE(text_whole == text_bytes) << "LocalWriteText:\n"
                                            << text_whole.screen.DebugDump() << "byte by byte:\n"
                                            << text_bytes.screen.DebugDump();
    }
  }
}

TEST_F(LocalAnsiTest, ScreenRegionsCopyCellsRowByRow) {
  Feed("\x1b[2;3H\x1b[0;1;33;44mAB\x1b[3;3HCD");
  ScreenCopy buffer{};
  SaveScreenRegion(3, 2, 4, 3, buffer);
  // Each cell takes two bytes, character then attribute, so this 2 by 2 region needs 8.
  const uint8_t expected[8] = {'A', 0x1E, 'B', 0x1E, 'C', 0x1E, 'D', 0x1E};
  EXPECT_EQ(0, memcmp(expected, buffer.data(), 8));
  EXPECT_EQ(0, buffer[8]) << "a region fills only its own bytes";

  ScreenCopy full{};
  LocalScreen.At(80, 25) = Cell{'Z', 0x70};
  SaveScreenRegion(1, 1, 80, 25, full);
  // A full row is 160 bytes, so A at column 3, row 2 lies at 160 + 4 = 164. The last cell starts
  // at 24 * 160 + 79 * 2 = 3998.
  EXPECT_EQ('A', full[(2 - 1) * 160 + (3 - 1) * 2]);
  EXPECT_EQ('Z', full[3998]);
  Cells before = LocalScreen;
  Feed("\x0c");
  RestoreScreenRegion(1, 1, 80, 25, full);
  // Only the cells are compared, because the form feed sent the cursor home and a saved region
  // does not hold it.
  EXPECT_EQ(before.cell, LocalScreen.cell);
  RestoreScreenRegion(0, 1, 81, 26, full);  // out of range: nothing happens
  EXPECT_EQ(before.cell, LocalScreen.cell);

  // A small region goes back to its own cells and no others.
  Feed("\x0c");
  // This copy shows that the neighbours to the right of and below the region keep their cleared
  // cells.
  const Cells cleared = LocalScreen;
  RestoreScreenRegion(3, 2, 4, 3, buffer);
  EXPECT_EQ(before.At(3, 2), LocalScreen.At(3, 2));
  EXPECT_EQ(before.At(4, 3), LocalScreen.At(4, 3));
  EXPECT_EQ(cleared.At(5, 2), LocalScreen.At(5, 2));
  EXPECT_EQ(cleared.At(3, 4), LocalScreen.At(3, 4));
  EXPECT_EQ("  AB", LocalScreen.RowText(2).substr(0, 4));
  EXPECT_EQ("  CD", LocalScreen.RowText(3).substr(0, 4));
}

}  // namespace
}  // namespace bk
