// The setup menu in both looks: its keys, the colour questions and the accent that follows the
// prompt letters, the colour chart, the extended-ANSI switch, and Color.Dat after every pass.
#include "door/setup/setup_menu.h"

#include <string>

#include "door/data/color_scheme.h"
#include "door/runtime/call_state.h"
#include "door/runtime/environment.h"
#include "door/runtime/local_screen.h"
#include "door/runtime/output.h"
#include "door/screens/color_roles.h"
#include "tests/unit/setup/setup_menu_fixture.h"

namespace bk {
namespace {

using namespace color_layout;

// Each test queues a caller's keys, runs setup code with them through Run, and then judges three
// results: the text sent down the line, the rows and attributes of the local screen, and the bytes
// of the colour file. SetupPass is driven with a single menu command, while SetupMenu is driven
// with several and a closing Q. All of them share the global Colors, so tests change it in memory
// first and then look for the value on screen or on disk.
const std::string kLineEnd = "\x1b[0;37;40m\r\n";

// 21 blanks put the left corner in column 22, and 35 line bytes put the right one in column 58,
// the columns where the item rows have their side borders.
std::string MenuEdge(char left, char right) {
  return std::string(21, ' ') + left + std::string(35, '\xCD') + right;
}

class SetupMenuTest : public SetupTest {};

TEST_F(SetupMenuTest, PlainMenuDrawsTheItemsAndSavesTheSchemeOnShowMenu) {
  Colors.BoxLineColor = 2;  // in memory only: the pass itself must write it
  Run(SetupPass, "?");
  EXPECT_EQ(std::string(16, ' ') + "BoardKeep v1.4", Row(1));
  EXPECT_EQ(MenuEdge('\xC9', '\xBB'), Row(4));
  // An item is padded to 29 characters: border in column 22, six blanks, text in columns 29 to 57,
  // border in column 58. The eleven items fill rows 5 to 15, so the bottom edge falls on row 16.
  const char* items[] = {
      "<A> -  Boxes/Lines",        "<B> -  Description Lines",  "<C> -  Menu Descriptions",
      "<D> -  Prompt/Menu Letter", "<E> -  Description Fields", "<F> -  User Input",
      "<G> -  Toggle Ext. Ansi",   "<H> -  Setup SecLevel",     "<I> -  Setup Protocols",
      "<?> -  This Menu",          "<Q> -  Quit to Main"};
  for (int i = 0; i < 11; ++i) {
    std::string item = items[i];
    item.resize(29, ' ');
    EXPECT_EQ(std::string(21, ' ') + "\xBA      " + item + "\xBA", Row(5 + i));
  }
  EXPECT_EQ(MenuEdge('\xC8', '\xBC'), Row(16));
  EXPECT_EQ(std::string(30, ' ') + "Which : Show Menu", Row(18));
  // Role colours: frame, accent, letter, dash, item text; prompt text and the echo.
  const struct {
    // Columns count from 1. In row 5 the bracket stands at 29, the letter A at 30, the dash at 33
    // and the item text at 36; in row 18 the prompt starts at 31, its colon is at 37 and the echo
    // at 39.
    int col, row;
    uint8_t attr;
  } cells[] = {{22, 5, 2}, {29, 5, 4},   {30, 5, 13},  {33, 5, 15}, {36, 5, 1},
               {58, 5, 2}, {31, 18, 13}, {37, 18, 15}, {39, 18, 9}};
  for (const auto& c : cells) {
    SCOPED_TRACE(testing::Message() << c.col << "," << c.row);
    EXPECT_EQ(c.attr, LocalScreen.At(c.col, c.row).attr);
  }
  // Read back from disk, so the 2 that was set only in memory must have been written by the pass.
  EXPECT_EQ(2, ColorFileField(kBoxLineColor));
}

TEST_F(SetupMenuTest, ArtMenuPutsThePromptInTheMarkerRow) {
  UseArtLook(true);
  std::string sent = Run(SetupPass, "?");
  EXPECT_NE(std::string::npos, LocalScreen.RowText(6).find("Boxes/Lines"));
  EXPECT_NE(std::string::npos, LocalScreen.RowText(12).find("Tog. Ext. Ansi"));
  // The title is the first row of the plain menu; its absence from the whole screen shows that the
  // plain menu was not drawn as well.
  EXPECT_EQ(std::string::npos, LocalScreen.DebugDump().find("BoardKeep v1.4"));
  EXPECT_EQ("Show Menu", RowPart(18, 36, 9));
  EXPECT_EQ(0x7F, LocalScreen.At(36, 18).attr);
  // Colour, cursor move and text are searched as one string, so nothing may be sent between them.
  EXPECT_NE(std::string::npos, sent.find(AnsiColorText(0x7F) + "\x1b[18;36HShow Menu"));
}

TEST_F(SetupMenuTest, QuitAndTheProtocolSetupAlsoSaveTheScheme) {
  SetupQuit = true;  // a flag left from an earlier call must not skip the menu
  Colors.MenuDescriptionColor = 6;
  std::string sent = Run(SetupMenu, "IQQ");
  EXPECT_TRUE(SetupQuit);
  size_t echo = sent.find("Setup Protos" + kLineEnd);
  ASSERT_NE(std::string::npos, echo);
  size_t protocols = sent.find("Quit to Sysop Menu", echo);
  ASSERT_NE(std::string::npos, protocols);
  EXPECT_NE(std::string::npos, sent.find("Quit to Main", protocols));
  EXPECT_EQ(6, ColorFileField(kMenuDescriptionColor));
}

// keys is the whole input of one pass: menu letter, colour number and Enter. offset is the field
// in the colour file that must change.
struct RoleCase {
  const char* keys;
  const char* echo;
  size_t offset;
};
constexpr RoleCase kRoleCases[] = {
    {"A12\r", "Boxes\\Lines", kBoxLineColor},         {"B12\r", "Desc Lines", kDescriptionColor},
    {"C12\r", "Menu Desc", kMenuDescriptionColor},    {"D12\r", "Prompts/Let", kPromptLetterColor},
    {"E12\r", "Desc Fields", kDescriptionFieldColor}, {"F12\r", "User Input", kUserInputColor},
};

TEST_F(SetupMenuTest, EachColourKeySetsItsRoleInColorDat) {
  const ColorBytes defaults = EncodeColorScheme(ColorScheme{});
  for (const RoleCase& c : kRoleCases) {
    SCOPED_TRACE(c.echo);
    // Memory and file both go back to the defaults, otherwise the colour set by the previous case
    // would show up as an unexpected change in this one.
    Colors = ColorScheme{};
    SaveColorScheme(Env.working_folder);
    int64_t before = clock_.NowMs();
    std::string sent = Run(SetupPass, c.keys);
    EXPECT_GE(clock_.NowMs() - before, 500) << "the echo's pause and the action's pause";
    EXPECT_NE(std::string::npos, sent.find(std::string(c.echo) + kLineEnd));
    std::string bytes = ReadFileBytes(dir_ / kColorFileName);
    // Fields are two bytes, low byte first, so colour 12 is stored as 12 and 0. Every other field
    // visited must still match its default, which catches a key that writes to the wrong role.
    for (size_t at = 0; at < kRecordSize; at += 2) {
      SCOPED_TRACE(at);
      if (at == c.offset) {
        EXPECT_EQ(12, bytes[at]);
        EXPECT_EQ(0, bytes[at + 1]);
      } else if (at == kAccentColor && c.offset == kPromptLetterColor) {
        EXPECT_EQ(4, bytes[at]);  // the accent partner of light red
      } else {
        EXPECT_EQ(defaults[at], static_cast<uint8_t>(bytes[at]));
      }
    }
  }
}

struct AccentCase {
  const char* name;
  int16_t letters_before;
  const char* entry;
  int16_t letters, accent;
};
// Most pairs lie 8 apart, as 13 with 5 or 1 with 9; white goes with 4 instead. The default accent
// is 4, so the first case shows that answering 0 keeps letter 13 yet still moves the accent to 5.
constexpr AccentCase kAccentCases[] = {
    {"0 keeps 13 and still sets its accent", 13, "0\r", 13, 5},
    {"white pairs with red", 13, "15\r", 15, 4},
    {"light grey with dark grey", 13, "7\r", 7, 8},
    {"dark grey with light grey", 13, "8\r", 8, 7},
    {"07 is 7", 13, "07\r", 7, 8},
    {"blue with light blue", 13, "1\r", 1, 9},
    {"light magenta with magenta", 2, "13\r", 13, 5},
    {"empty entry keeps", 10, "\r", 10, 2},
    {"not a number keeps", 10, "x\r", 10, 2},
    {"a letter colour outside 1-15 keeps the accent", 0, "\r", 0, 4},
};

TEST_F(SetupMenuTest, PromptLettersSetTheAccentFromTheTable) {
  for (const AccentCase& c : kAccentCases) {
    SCOPED_TRACE(c.name);
    Colors = ColorScheme{};
    Colors.PromptLetterColor = c.letters_before;
    Run(SetupPass, std::string("D") + c.entry);
    EXPECT_EQ(c.letters, ColorFileField(kPromptLetterColor));
    EXPECT_EQ(c.accent, ColorFileField(kAccentColor));
  }
}

TEST_F(SetupMenuTest, OutOfRangeColoursAskAgainUnderOneChart) {
  // 16, 99 and -5 are refused and 3 is taken: four questions, but the chart's top edge is sent
  // once.
  std::string sent = Run(SetupPass, "A16\r99\r-5\r3\r");
  EXPECT_EQ(4u, Count(sent, "What color "));
  EXPECT_EQ(1u, Count(sent, std::string(11, ' ') + '\xC9' + std::string(55, '\xCD')));
  EXPECT_EQ(3, ColorFileField(kBoxLineColor));
}

TEST_F(SetupMenuTest, ColourEntryTakesTwoCharacters) {
  std::string sent = Run(SetupPass, "A123\r");
  EXPECT_EQ(12, ColorFileField(kBoxLineColor));
  // The third digit is neither stored nor echoed.
  EXPECT_EQ(std::string::npos, sent.find("123"));
}

TEST_F(SetupMenuTest, PlainColourQuestionUnderTheChart) {
  // Run takes a plain function pointer, so the lambda must not capture anything. Without a menu
  // before it, the chart starts in row 1.
  Run([] { ChooseColor(ColorRole::DescriptionField); }, "5\r");
  EXPECT_EQ(std::string(11, ' ') + '\xC9' + std::string(55, '\xCD') + '\xBB', Row(1));
  const char* rows[] = {
      "  1=Blue, 2=Green, 3=Cyan, 4=Red, 5=Magenta, 6=Brown  ",
      "   7=Gray, 8=Dark Gray, 9=Light Blue, 10=Light Green  ",
      "      11=Light Cyan, 12=Light Red, 13=Light Magenta   ",
      "       14 = Yellow,  15 = White,  0 = NO CHANGE       ",
  };
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(std::string(11, ' ') + "\xBA " + rows[i] + "\xBA", Row(2 + i));
  }
  EXPECT_EQ(std::string(11, ' ') + '\xC8' + std::string(55, '\xCD') + '\xBC', Row(6));
  // Number, equals sign, name and separator: first row, then a later one.
  const struct {
    // The comma after the first entry has colour 4 in row 2 but 13 in row 3, so both rows are
    // sampled. The last cell is the spaced equals sign of the 14 entry.
    int col, row;
    uint8_t attr;
  } cells[] = {{12, 2, 5},  {16, 2, 13}, {17, 2, 4}, {18, 2, 3},  {22, 2, 4},
               {17, 3, 13}, {18, 3, 4},  {19, 3, 3}, {23, 3, 13}, {24, 5, 4}};
  for (const auto& c : cells) {
    SCOPED_TRACE(testing::Message() << c.col << "," << c.row);
    EXPECT_EQ(c.attr, LocalScreen.At(c.col, c.row).attr);
  }
  EXPECT_EQ(std::string(25, ' ') + "Description Field Color", Row(8));
  EXPECT_EQ(std::string(25, ' ') + "What color \xAF\xAF 5", Row(9));
  EXPECT_EQ(3, LocalScreen.At(26, 8).attr);   // the old field colour: the question predates it
  EXPECT_EQ(13, LocalScreen.At(26, 9).attr);  // prompt letters
  EXPECT_EQ(15, LocalScreen.At(37, 9).attr);
  EXPECT_EQ(9, LocalScreen.At(40, 9).attr);  // what the sysop typed
  EXPECT_EQ(5, Colors.DescriptionFieldColor);
}

TEST_F(SetupMenuTest, ArtColourQuestionOnTheChartScreen) {
  UseArtLook(true);
  Run([] { ChooseColor(ColorRole::MenuDescription); }, "99\r9\r");
  EXPECT_NE(std::string::npos, LocalScreen.RowText(5).find("1=Blue, 2=Green"));
  // "Menu Description Color" (22 characters) centred on column 38.
  EXPECT_EQ("Menu Description Color", RowPart(12, 27, 22));
  EXPECT_EQ(0x70, LocalScreen.At(27, 12).attr);
  EXPECT_EQ("What color", RowPart(13, 24, 10));
  EXPECT_EQ("9", RowPart(13, 38, 1));  // the second answer overwrote the first at the marker
  EXPECT_EQ(9, Colors.MenuDescriptionColor);
}

TEST_F(SetupMenuTest, ToggleSwitchesTheLookBothWays) {
  UseArtLook(false);
  // The first G is pressed in the plain menu, the second in the art menu it switched on, and Q in
  // the plain menu again.
  std::string sent = Run(SetupMenu, "GGQ");
  size_t on = sent.find(std::string(27, ' ') + "Extended ANSi toggled ON" + kLineEnd);
  ASSERT_NE(std::string::npos, on);
  size_t art = sent.find("Tog. Ext. Ansi", on);  // the art menu of the next pass
  ASSERT_NE(std::string::npos, art);
  // In the art look the message goes to a fixed place: move to row 18, column 28, blank 31
  // columns, move back, then write.
  size_t off =
      sent.find("\x1b[18;28H" + std::string(31, ' ') + "\x1b[18;28HExtended ANSi toggled OFF", art);
  ASSERT_NE(std::string::npos, off);
  EXPECT_NE(std::string::npos, sent.find("Toggle Ext. Ansi", off));  // plain again
  EXPECT_EQ(std::string::npos, sent.find("Tog. Ext. Ansi", off));
  EXPECT_FALSE(ExtendedAnsiActive());
  EXPECT_EQ(0, ReadFileBytes(dir_ / kColorFileName)[kExtendedAnsi]);
}

TEST_F(SetupMenuTest, ToggleForACallerWithoutAnsiKeepsThePlainLook) {
  Call.AnsiEnabled = false;
  UseArtLook(false);
  std::string sent = Run(SetupMenu, "GQ");
  // The switch is stored as on although the look stays plain: the saved setting and the look in
  // use are separate. Both passes therefore draw the plain menu, and no escape byte is sent.
  EXPECT_EQ(1, ReadFileBytes(dir_ / kColorFileName)[kExtendedAnsi]);
  EXPECT_FALSE(ExtendedAnsiActive());
  EXPECT_EQ(2u, Count(sent, "Toggle Ext. Ansi"));
  EXPECT_EQ(std::string::npos, sent.find('\x1b'));
}

}  // namespace
}  // namespace bk
