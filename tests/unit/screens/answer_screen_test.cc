// A board's answer screen through the filter: what lands in the card's area for each kind of
// byte and sequence a board may send, and what the drawing of it sends a caller.
#include "door/screens/answer_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "door/runtime/call_state.h"
#include "door/runtime/charset.h"
#include "door/runtime/local_screen.h"
#include "tests/unit/door_test.h"

namespace bk {
namespace {

using namespace std::string_literals;

// Rows of the area, each given by its number and its text; every row not named is empty.
using Rows = std::vector<std::pair<int, std::string>>;

struct FilterCase {
  const char* name;
  // A std::string and not a C string, because a case may hold a NUL byte: the one for controls and
  // DEL uses the s suffix, so the z after \x00 still reaches the filter.
  std::string bytes;
  // Must be in ascending row order and without empty texts, since the whole list is compared with
  // what NonEmptyRows builds; an empty list means the area stays blank.
  Rows rows;
};

// A literal is split where the character after a hex escape is itself a hex digit: \x1b followed
// by c would be read as one longer escape. Column 80 wraps at once, as the clamped relative moves
// show: c lands in column 80 of row 1, the cursor goes to column 1 of row 2, and so ESC[99B puts d
// in column 1 of row 23. The e in column 80 then takes the cursor below the area, and f is lost.
const FilterCase kFilterCases[] = {
    {"plain lines", "Welcome\r\nto the board\r\n", {{1, "Welcome"}, {2, "to the board"}}},
    {"line feed alone keeps the column", "ab\ncd", {{1, "ab"}, {2, "  cd"}}},
    {"backspace moves left without erasing", "abc\bX\b\b\b\bY", {{1, "YbX"}}},
    {"tab goes to the next stop", "a\tb\t\tc", {{1, "a       b               c"}}},
    {"tab stops at the last column",
     std::string(78, '.') + "\tZ",
     {{1, std::string(78, '.') + " Z"}}},
    {"code page 437 glyphs stay",
     "\xC9\xCD\xBB \xB0\xB1\xB2\xDB \xFF|",
     {{1, "\xC9\xCD\xBB \xB0\xB1\xB2\xDB \xFF|"}}},
    {"controls and DEL are dropped", "a\x01\x07\x0E\x0F\x7F\x00z"s, {{1, "az"}}},
    {"C1 controls are dropped", "a\x80\x85\x90\x9D\x9Fz", {{1, "az"}}},
    {"an 8-bit CSI is dropped whole",
     "a\x9B"
     "6nb\x9B?1049hc\x9B"
     "31md",
     {{1, "abcd"}}},
    {"a form feed clears the area", "old\r\nrows\fnew", {{1, "new"}}},
    {"a long line goes on at the next row",
     std::string(80, 'x') + "yz",
     {{1, std::string(80, 'x')}, {2, "yz"}}},
    {"text below row 23 is cut",
     [] {
       std::string s;
       for (int i = 1; i <= 30; ++i) s += "row " + std::to_string(i) + "\r\n";
       return s;
     }(),
     [] {
       Rows r;
       for (int i = 1; i <= 23; ++i) r.push_back({i, "row " + std::to_string(i)});
       return r;
     }()},
    {"a long line at the bottom is cut, not scrolled",
     "\x1b[23;1H" + std::string(85, 'b'),
     {{23, std::string(80, 'b')}}},
    {"cursor position",
     "\x1b[3;10Hhere\x1b[1;1Hhome\x1b[5fv",
     {{1, "home"}, {3, "         here"}, {5, "v"}}},
    {"cursor position clamped into the area",
     "\x1b[99;99Hx\x1b[0;0Hy\x1b[24;1Hz",
     {{1, "y"}, {23, "z" + std::string(78, ' ') + "x"}}},
    {"relative moves clamped",
     "\x1b[5;5Ha\x1b[99Ab\x1b[99Cc\x1b[99Bd\x1b[99Ce\x1b[99Df",
     {{1, "     b" + std::string(73, ' ') + "c"},
      {5, "    a"},
      {23, "d" + std::string(78, ' ') + "e"}}},
    {"relative moves default to one",
     "\x1b[3;3Hx\x1b[Ay\x1b[2B\x1b[Dz\x1b[Cw",
     {{2, "   y"}, {3, "  x"}, {4, "   z w"}}},
    {"below the area, horizontal moves stay below", "\x1b[23;1H\r\n\x1b[10Cgone\x1b[Bgone", {}},
    {"cursor saved and restored",
     "\x1b[4;6H\x1b[s\x1b[1;1Ha\x1b[uB\x1b"
     "7\x1b[9;9H\x1b"
     "8C",
     {{1, "a"}, {4, "     BC"}}},
    {"erase the whole area homes the cursor", "one\r\ntwo\x1b[2Jx", {{1, "x"}}},
    {"erase to the end of the area",
     "aaaa\r\nbbbb\r\ncccc\x1b[2;3H\x1b[J",
     {{1, "aaaa"}, {2, "bb"}}},
    {"erase to the start of the area",
     "aaaa\r\nbbbb\r\ncccc\x1b[2;3H\x1b[1J",
     {{2, "   b"}, {3, "cccc"}}},
    {"erase in line, all three",
     "abcdef\x1b[1;3H\x1b[K\r\nabcdef\x1b[2;3H\x1b[1K\r\nabcdef\x1b[2K",
     {{1, "ab"}, {2, "   def"}}},
    {"queries are dropped whole", "a\x1b[6nb\x1b[cc\x1b[>cd\x1b[5ne", {{1, "abcde"}}},
    {"modes, scroll regions and private forms",
     "a\x1b[?1049hb\x1b[?25lc\x1b[1;5rd\x1b[re\x1b[?2Jf",
     {{1, "abcdef"}}},
    {"other CSI finals are dropped",
     "a\x1b[2Lb\x1b[3Mc\x1b[4Pd\x1b[2@e\x1b[5Sf\x1b[3Tg\x1b[4Xh",
     {{1, "abcdefgh"}}},
    {"CSI with an intermediate is dropped", "a\x1b[2 qb\x1b[0\"pc\x1b[!pd", {{1, "abcd"}}},
    {"OSC to BEL and to ST",
     "a\x1b]0;evil title\x07"
     "b\x1b]2;other\x1b\\c\x1b]8;;http://x\x1b\\d",
     {{1, "abcd"}}},
    {"DCS, SOS, PM and APC strings",
     "a\x1bPq#0;2;0;0;0\x1b\\b\x1bXsos\x1b\\c\x1b^pm\x1b\\d\x1b_apc\x1b\\e",
     {{1, "abcde"}}},
    {"a string ended by 8-bit ST",
     "a\x1bP+q544e\x9c"
     "b",
     {{1, "ab"}}},
    {"reset, charsets, line attributes, keypad",
     "a\x1b"
     "cb\x1b(0c\x1b)Bd\x1b#8e\x1b=f\x1b>g\x1b"
     "Dh\x1bMi",
     {{1, "abcdefghi"}}},
    {"CAN and SUB end a sequence",
     "a\x1b[31\x18"
     "b\x1b]0;t\x1a"
     "c",
     {{1, "abc"}}},
    {"ESC inside a CSI starts over", "a\x1b[3\x1b[1;2Hb", {{1, "ab"}}},
    {"a sequence open at the end is dropped", "a\x1b[1;3", {{1, "a"}}},
    {"a string open at the end is dropped", "a\x1b]0;title that never ends", {{1, "a"}}},
    {"an escape open at the end is dropped", "a\x1b", {{1, "a"}}},
    {"a huge parameter list costs nothing",
     "a\x1b[" + std::string(5000, '9') + ";" + std::string(3000, ';') + "Hb",
     {{1, "a"}, {23, "b"}}},
};

// Lists the rows that hold text, from the top down. Compared exactly, the list also catches text
// in a row the case doesn't name, as that adds an entry.
Rows NonEmptyRows(const AnswerScreen& screen) {
  Rows rows;
  for (int r = 1; r <= kAnswerRows; ++r) {
    if (!screen.RowText(r).empty()) rows.push_back({r, screen.RowText(r)});
  }
  return rows;
}

TEST(AnswerScreenTest, EachKindOfByteLandsOrIsDropped) {
  for (const FilterCase& c : kFilterCases) {
    SCOPED_TRACE(c.name);
    const AnswerScreen screen = FilterAnswerScreen(c.bytes);
    EXPECT_EQ(c.rows, NonEmptyRows(screen)) << screen.Dump();
  }
}

struct ColorCase {
  const char* name;
  std::string bytes;
  uint8_t attr;  // of the cell at column 1 of row 1
};

// The attribute is foreground + 16 * background, with 0x08 for bright and 0x80 for blink. Its
// colour numbers are not SGR's: SGR 31 is red, 4 here, and 44 is blue, 1 here. Blink on cyan is 5,
// 46 and 30: 0x80 + 0x30 + 0 = 0xB0. Among the ignored parameters, the 5 after 38 and the 1 after
// 48;2 are arguments of an extended colour; read alone they would add blink and bright to the
// 0x05.
const ColorCase kColorCases[] = {
    {"default", "x", 0x07},
    {"red on blue", "\x1b[31;44mx", 0x04 + 16 * 0x01},
    {"bright yellow", "\x1b[1;33mx", 0x0E},
    {"bright set before the colour", "\x1b[1m\x1b[32mx", 0x0A},
    {"blink on cyan", "\x1b[5;46;30mx", 0x80 + 16 * 0x03},
    {"reset by 0 and by an empty SGR", "\x1b[1;31;47m\x1b[mx", 0x07},
    {"other parameters are ignored", "\x1b[35;4;7;8;38;5;196;48;2;1;2;3;90;107mx", 0x05},
    {"an SGR with a private marker is dropped", "\x1b[?31mx", 0x07},
};

TEST(AnswerScreenTest, ColoursTakeOnlyTheParametersTheDoorUses) {
  for (const ColorCase& c : kColorCases) {
    SCOPED_TRACE(c.name);
    const AnswerScreen screen = FilterAnswerScreen(c.bytes);
    EXPECT_EQ(c.attr, screen.AttrAt(1, 1));
    EXPECT_EQ("x", screen.RowText(1));
  }
  // The erase blanks in the door's own colours, not the board's.
  const AnswerScreen erased = FilterAnswerScreen("\x1b[44mab\x1b[2J");
  // With the board's blue background still in force the blanks would be 0x17.
  EXPECT_EQ(0x07, erased.AttrAt(1, 1));
}

// Every escape sequence of `sent`; fails on a control byte other than CR, LF and the form feed,
// and on a C1 control: a raw byte 128-159 to a code page 437 caller, its UTF-8 form (0xC2
// 0x80-0x9F) to a UTF-8 one.
std::vector<std::string> SequencesIn(const std::string& sent, bool utf8) {
  std::vector<std::string> found;
  for (size_t i = 0; i < sent.size(); ++i) {
    const auto c = static_cast<unsigned char>(sent[i]);
    if (c == 0x1B) {
      // Starts after the [, which lies in the range 0x40-0x7E itself and would otherwise pass for
      // the final byte. For ESC[0;1m at i = 0 the search runs from 2 to the m at 5, and six
      // characters are taken.
      size_t end = i + 2;
      while (end < sent.size() && !(sent[end] >= 0x40 && sent[end] <= 0x7E)) ++end;
      found.push_back(sent.substr(i, end + 1 - i));
      i = end;
      continue;
    }
    EXPECT_TRUE(c >= 0x20 || c == '\r' || c == '\n' || c == '\f') << "control " << int(c);
    EXPECT_NE(0x7F, c);
    // Raw bytes 0x80-0x9F are ordinary continuation bytes in UTF-8, as in U+2554, sent as E2 95
    // 94, so this check is for code page 437 alone.
    if (!utf8) {
      EXPECT_FALSE(c >= 0x80 && c < 0xA0) << "C1 byte " << int(c);
    }
    // 0xC2 also begins U+00A0 to U+00BF, which are not C1 controls, so the second byte has to
    // decide.
    if (utf8 && c == 0xC2 && i + 1 < sent.size()) {
      const auto next = static_cast<unsigned char>(sent[i + 1]);
      EXPECT_FALSE(next >= 0x80 && next < 0xA0) << "C1 control " << int(next);
    }
  }
  return found;
}

// Every kind of sequence a terminal knows, in a screen of text.
const std::string kHostile =
    "\x1b[2J\x1b[1;1H\x1b[1;33;44mHostile Board\x1b[0m\r\n"
    "\x1b[6n\x1b[c\x1b[>c\x1b]0;owned\x07\x1b]2;owned\x1b\\\x1b[?1049h\x1b[?25l\x1b[5;20r"
    "\x1bP$q\"p\x1b\\\x1b_apc\x1b\\\x1b^pm\x1b\\\x1bXsos\x1b\\\x1b"
    "c\x1b(0\x1b#8\x1b[4h"
    "\x9b"
    "6n\x9b?1049h\x1b[2;5Hsafe text\x1b[3;1H\xC9\xCD\xBB\x1b[23;79H!" +
    std::string(40, '\n') + "past the bottom\r\n\x1b[1;3";

class AnswerScreenDrawTest : public DoorTest {};

TEST_F(AnswerScreenDrawTest, ACallerGetsOnlyTextColoursAndPlacesInTheArea) {
  GoRemote();
  for (const Charset charset : {Charset::kCp437, Charset::kUtf8}) {
    const bool utf8 = charset == Charset::kUtf8;
    SCOPED_TRACE(utf8 ? "utf8" : "cp437");
    CallerCharset = charset;
    // Without a fresh local screen the second pass could find the rows drawn by the first.
    ResetLocalScreen();
    // Drops what has been sent so far, so that `sent` holds the drawing alone.
    TakeSent();
    DrawAnswerScreen(FilterAnswerScreen(kHostile));
    const std::string sent = TakeSent();
    for (const std::string& sequence : SequencesIn(sent, utf8)) {
      const char final_byte = sequence.back();
      EXPECT_EQ('[', sequence[1]) << sequence;
      EXPECT_TRUE(final_byte == 'm' || final_byte == 'H' || final_byte == 'J') << sequence;
      if (final_byte == 'J') {
        EXPECT_EQ("\x1b[2J", sequence);
      }
      // The door's own colours and places: digits and semicolons only, rows 1-23.
      EXPECT_EQ(sequence.size() - 1, sequence.find_first_not_of("0123456789;", 2)) << sequence;
      // A bare ESC[H has three characters and no row for stoi to read; from a longer one such as
      // ESC[12;5H stoi takes the 12 and stops at the semicolon.
      if (final_byte == 'H' && sequence.size() > 3) {
        EXPECT_LE(std::stoi(sequence.substr(2)), kAnswerRows) << sequence;
      }
    }
    EXPECT_EQ(std::string::npos, sent.find("past the bottom"));
    EXPECT_EQ(std::string::npos, sent.find("owned"));
    EXPECT_NE(std::string::npos, sent.find("safe text"));
    EXPECT_NE(std::string::npos, sent.find(utf8 ? "\u2554\u2550\u2557" : "\xC9\xCD\xBB"));
    EXPECT_EQ("Hostile Board", Row(1));
    EXPECT_EQ("    safe text", Row(2));
    // The local screen keeps code page 437 in both passes; only the bytes sent are turned into
    // UTF-8.
    EXPECT_EQ("\xC9\xCD\xBB", Row(3));
    EXPECT_EQ(std::string(78, ' ') + "!", Row(23));
  }
  CallerCharset = Charset::kCp437;
}

TEST_F(AnswerScreenDrawTest, TheLastCellIsNeverWrittenSoNothingScrolls) {
  GoRemote();
  std::string full;
  // Row 0 gives a and row 22 gives w, 80 of each with no line ends, so the text relies on wrapping
  // to fill all 1840 cells.
  for (int row = 0; row < kAnswerRows; ++row) full += std::string(80, static_cast<char>('a' + row));
  DrawAnswerScreen(FilterAnswerScreen(full));
  EXPECT_EQ(std::string(80, 'a'), Row(1));
  EXPECT_EQ(std::string(80, 'v'), Row(22));
  // The filter can hold a character in this corner, as its clamped cases show, so it is the
  // drawing that leaves the cell out: a terminal that wraps after column 80 would scroll here.
  EXPECT_EQ(std::string(79, 'w'), Row(23));
  const std::string sent = TakeSent();
  EXPECT_EQ(std::string::npos, sent.find(std::string(80, 'w')));
}

TEST_F(AnswerScreenDrawTest, WithoutAnsiTheRowsAreLinesOfText) {
  GoRemote();
  Call.AnsiEnabled = false;
  DrawAnswerScreen(FilterAnswerScreen("\x1b[1;31mTop\x1b[3;5HThird " + std::string(90, 'z')));
  const std::string sent = TakeSent();
  // Third starts in column 5, so 70 of the 90 z fit on row 3 and 20 wrap to row 4. Row 3 is sent
  // as 79 characters, 4 + 6 + 69, without the z of column 80. The empty row 2 stays as a line of
  // its own, and the last row gets no line end.
  EXPECT_EQ("\fTop\r\n\r\n    Third " + std::string(69, 'z') + "\r\n" + std::string(20, 'z'), sent);
  EXPECT_EQ(std::string::npos, sent.find('\x1b'));
}

}  // namespace
}  // namespace bk
