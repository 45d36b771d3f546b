// The menu-style art screens and the plain looks that TitleScreen and ProtocolChoiceScreen draw.
#include <functional>
#include <string>
#include <vector>

#include "door/data/color_scheme.h"
#include "door/runtime/output.h"
#include "door/screens/color_roles.h"
#include "door/screens/screens.h"
#include "tests/unit/screens/screens_test_util.h"

namespace bk {
namespace {

using art::Rect;
using art::Style;

struct Item {
  char key;
  const char* label;
};

struct MenuCase {
  const char* name;
  std::function<void()> draw;  // the caller's preparation and the screen
  Rect panel, plate, box;
  // Column of the item's letter; the dash is 2 and the label 4 columns further right.
  int key_col;
  std::vector<Item> items;
  int marker_col, marker_row;
  // Where the screen leaves the local cursor; column 0: the picture's own ending decides it.
  int cursor_col, cursor_row;
};

const std::vector<Item> kMainItems = {
    {'A', "Add a BBS"},  {'B', "Display BBS List"}, {'D', "Delete a BBS"},
    {'E', "Edit a BBS"}, {'S', "Search for a BBS"}, {'X', "Download BBSList"},
    {'?', "This menu"},  {'Z', "Setup Menu"},       {'Q', "Quit to BBS"}};
// The same list without the setup item and so one row shorter; panel, plate and box of the
// caller's menu start a row lower to match.
const std::vector<Item> kCallerItems = {{'A', "Add a BBS"},        {'B', "Display BBS List"},
                                        {'D', "Delete a BBS"},     {'E', "Edit a BBS"},
                                        {'S', "Search for a BBS"}, {'X', "Download BBSList"},
                                        {'?', "This menu"},        {'Q', "Quit to BBS"}};

// The main menu's caller clears the screen and writes a heading on row 1 first; the search and
// setup menus' callers clear it.
void MainMenuAfterHeading(bool sysop) {
  // MainMenuScreen does not clear the screen itself, so the heading stays on row 1 above the
  // panel.
  ClearScreen();
  DoorWriteLn("BoardKeep main menu");
  MainMenuScreen(sysop);
}

std::vector<MenuCase> MenuCases() {
  return {
      {"sysop main menu",
       [] { MainMenuAfterHeading(true); },
       {12, 3, 67, 21},
       {18, 5, 61, 18},
       {23, 6, 56, 16},
       30,
       kMainItems,
       32,
       17,
       0,
       21},
      {"caller main menu",
       [] { MainMenuAfterHeading(false); },
       {12, 4, 67, 21},
       {18, 6, 61, 18},
       {23, 7, 56, 16},
       30,
       kCallerItems,
       32,
       17,
       0,
       21},
      {"search menu",
       [] {
         ClearScreen();
         SearchMenuScreen();
       },
       {12, 2, 67, 22},
       {18, 4, 61, 19},
       {23, 5, 56, 17},
       32,
       {{'A', "Area Code"},
        {'B', "Phone Exchange"},
        {'C', "Board Name"},
        {'D', "SysOp Name"},
        {'E', "City/Town"},
        {'F', "State"},
        {'G', "Number of Nodes"},
        {'H', "Baud Rate"},
        {'I', "Software"},
        {'?', "This menu"},
        {'Q', "Quit to Main"}},
       34,
       18,
       0,
       22},
      {"setup menu",
       [] {
         ClearScreen();
         SetupMenuScreen();
       },
       {12, 2, 67, 22},
       {18, 4, 61, 19},
       {23, 5, 56, 17},
       30,
       {{'A', "Boxes/Lines"},
        {'B', "Description Lines"},
        {'C', "Menu Descriptions"},
        {'D', "Prompt/Menu Letters"},
        {'E', "Description Fields"},
        {'F', "User Input"},
        {'G', "Tog. Ext. Ansi"},
        {'H', "Setup SecLevel"},
        {'I', "Setup Protocols"},
        {'?', "This menu"},
        {'Q', "Quit to Main"}},
       32,
       18,
       0,
       22},
      {"protocol set-up",
       [] { ProtocolSetupScreen(); },
       {12, 2, 67, 18},
       {18, 4, 61, 15},
       {23, 5, 56, 13},
       33,
       {{'A', "XModem"},
        {'B', "YModem"},
        {'C', "YModem-G"},
        {'D', "ZModem"},
        {'E', "PKZip"},
        {'?', "This menu"},
        {'Q', "Quit to Sysop Menu"}},
       32,
       14,
       0,
       18},
      {"protocol choice",
       [] { ProtocolChoiceScreen(); },
       {12, 2, 67, 17},
       {18, 4, 61, 14},
       {23, 5, 56, 12},
       33,
       {{'A', "XModem"},
        {'B', "YModem"},
        {'C', "YModem-G"},
        {'D', "ZModem"},
        {'?', "This menu"},
        {'Q', "Quit"}},
       32,
       13,
       36,
       13},
  };
}

class MenuScreensTest : public ScreenTest {};

TEST_F(MenuScreensTest, MenusShowTheirBlocksItemsAndMarker) {
  for (const MenuCase& c : MenuCases()) {
    SCOPED_TRACE(c.name);
    Fresh();
    c.draw();
    ExpectPanel(c.panel, Style::kMenu);
    ExpectPlate(c.plate, Style::kMenu);
    ExpectShadow(c.plate, Style::kMenu);
    // Still field: the plate's shadow starts one row below its top.
    ExpectCell(c.plate.right + 1, c.plate.top, art::kMenuFieldChar, art::kMenuField);
    ExpectSunkenBox(c.box, Style::kMenu);
    // The items begin right below the box's top edge. In the sysop's menu the box covers rows
    // 6-16, so nine items take rows 7-15 and the row after the last is the bottom edge, 16, as
    // checked after the loop.
    int row = c.box.top + 1;
    for (const Item& item : c.items) {
      SCOPED_TRACE(item.label);
      ExpectCell(c.key_col, row, item.key, art::kPlateDark);
      ExpectText(c.key_col + 2, row, "-", art::kPlateLight);
      ExpectText(c.key_col + 4, row, item.label, art::kItemLabel);
      // The label is followed by plate, not by more text.
      EXPECT_EQ(' ', LocalScreen.At(c.key_col + 4 + std::string(item.label).size(), row).ch);
      ++row;
    }
    EXPECT_EQ(c.box.bottom, row) << "the items fill the box";
    ExpectMarker(c.marker_col, c.marker_row, art::kPlateDark);
    if (c.cursor_col == 0) {
      ExpectEndsHome(c.cursor_row);
    } else {
      ExpectCursor(c.cursor_col, c.cursor_row);
    }
    // Nothing above the panel but what the caller wrote.
    for (int r = c.panel.top - 1; r >= 2; --r) EXPECT_EQ("", Row(r)) << "row " << r;
    ExpectCallerSeesLocalScreen();
    ExpectTextsFit();
    // One clear, the caller's or the screen's own; the protocol choice clears twice.
    int clears = 0;
    for (size_t at = Sent().find("\x1b[2J"); at != std::string::npos;
         at = Sent().find("\x1b[2J", at + 1)) {
      ++clears;
    }
    EXPECT_EQ(std::string(c.name) == "protocol choice" ? 2 : 1, clears);
    // Shown again (from the texts kept since its first showing), the menu sends the same bytes
    // and leaves the same screen.
    const std::string first_bytes = Sent();
    // Copies, since Fresh() starts the sent bytes and the local screen anew before the second
    // showing.
    const Cells first_screen = LocalScreen;
    Fresh();
    c.draw();
    EXPECT_EQ(first_bytes, Sent()) << "the menu shown again";
    EXPECT_TRUE(first_screen == LocalScreen) << "the local screen of the menu shown again";
  }
}

TEST_F(MenuScreensTest, MainMenuMarkerIsOnRowSeventeenInBothVariants) {
  for (bool sysop : {true, false}) {
    SCOPED_TRACE(sysop ? "sysop" : "caller");
    Fresh();
    MainMenuAfterHeading(sysop);
    ExpectMarker(32, 17, art::kPlateDark);
    EXPECT_EQ("BoardKeep main menu", Row(1));
    // The caller's menu has no setup item.
    EXPECT_EQ(sysop, Row(14).find("Setup Menu") != std::string::npos);
    ExpectEndsHome(21);
  }
}

TEST_F(MenuScreensTest, RowsAreSentWithTheirFraming) {
  ClearScreen();
  SearchMenuScreen();
  std::vector<std::string> texts = SplitAtLineEnds(Sent());
  // The clear with the lone SGR 40 line, then one text a row 2-22; row 22 has no line end.
  ASSERT_EQ(22u, texts.size());
  EXPECT_TRUE(texts[0].ends_with("\x1b[40m"));
  EXPECT_EQ(std::string::npos, texts[0].find("\x1b[0;1m\x1b["));
  for (size_t i = 1; i < texts.size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i + 1));
    // From column 1, eleven to the right is column 12, the panel's left edge; the empty margin is
    // skipped and not sent as spaces.
    EXPECT_TRUE(texts[i].starts_with("\x1b[0;1m\x1b[11C")) << texts[i].substr(0, 12);
    if (i + 1 < texts.size()) {
      // The background goes back to black before the line end, so the frame's grey is not in force
      // while the cursor changes lines.
      EXPECT_TRUE(texts[i].ends_with("\x1b[40m"));
    }
  }
  // 255 columns left is more than the screen has, so the cursor stops in column 1 wherever the row
  // ended.
  EXPECT_TRUE(texts.back().ends_with("\x1b[0m\x1b[255D"));
  // Colour changes go with the cells: the panel's top row is one run in the frame colour.
  EXPECT_EQ("\x1b[0;1m\x1b[11C\x1b[0;1;30;47m " + std::string(54, '\xDC') + " \x1b[40m", texts[1]);
}

TEST_F(MenuScreensTest, ArtTitle) {
  TitleScreen();
  ExpectPanel({19, 4, 61, 18}, Style::kMenu);
  ExpectPlate({25, 6, 55, 15}, Style::kMenu);
  // Two columns wider than the plate above: the blank columns 24 and 56, checked below, belong to
  // the raised surface, and the shadow falls from their edge.
  ExpectShadow({24, 6, 56, 15}, Style::kMenu);
  for (int row = 6; row <= 15; ++row) {
    ExpectCell(24, row, ' ', art::kPlateDark);
    ExpectCell(56, row, ' ', art::kPlateDark);
    for (int col : {21, 22, 23}) ExpectCell(col, row, art::kMenuFieldChar, art::kMenuField);
  }
  // The lettering: only its line characters, black on grey, filling columns 27-53 of rows 7-14,
  // and leaving room for the version label at column 43 of row 13.
  const std::string allowed = "\xBA\xB4\xBF\xC1\xC2\xC4\xC7\xD0\xD2\xD3\xD6\xD9 ";
  // Start at the far sides, so the first character found sets both and a plate without lettering
  // fails the checks after the loop.
  int leftmost = 80, rightmost = 0;
  for (int row = 6; row <= 15; ++row) {
    for (int col = 26; col <= 54; ++col) {
      const Cell& cell = LocalScreen.At(col, row);
      if (row == 6 || row == 15 || col == 26 || col == 54) {
        EXPECT_EQ(' ', row == 6 || row == 15 ? ' ' : cell.ch) << col << "," << row;
        continue;
      }
      EXPECT_NE(std::string::npos, allowed.find(static_cast<char>(cell.ch))) << col << "," << row;
      EXPECT_EQ(art::kPlateDark, cell.attr) << col << "," << row;
      if (cell.ch != ' ') {
        leftmost = std::min(leftmost, col);
        rightmost = std::max(rightmost, col);
      }
    }
  }
  EXPECT_EQ(27, leftmost);
  EXPECT_EQ(53, rightmost);
  EXPECT_NE(' ', LocalScreen.At(27, 7).ch);
  EXPECT_NE(' ', LocalScreen.At(27, 11).ch) << "second word starts under the first";
  // Index 42 is column 43; the four blanks are the room for v1.4, written there at the end.
  EXPECT_EQ("    ", LocalScreen.RowText(13).substr(42, 4));
  ExpectEndsHome(18);
  ExpectCallerSeesLocalScreen();
  ExpectTextsFit();

  // The start-up's version label then sits on the plate.
  GotoXY(43, 13);
  SetWhiteOnGray();
  DoorWrite("v1.4");
  ExpectText(43, 13, "v1.4", 15 + 16 * 7);
}

TEST_F(MenuScreensTest, PlainTitleInTheColourRoles) {
  // Different numbers for frame and lettering, so that the checks can tell the two roles apart.
  Colors.BoxLineColor = 6;
  Colors.MenuDescriptionColor = 10;
  Colors.ExtendedAnsi = 0;
  DoorWrite("old text");
  TitleScreen();
  EXPECT_EQ("", Row(1)) << "the title clears the screen";
  EXPECT_EQ(std::string(19, ' ') + std::string(41, '\xDC'), Row(3));
  EXPECT_EQ(std::string(19, ' ') + std::string(41, '\xDF'), Row(17));
  for (int row = 4; row <= 16; ++row) {
    // The codes 221 and 222 are 0xDD and 0xDE, the half blocks of the two sides.
    ExpectCell(20, row, 221, 6);
    ExpectCell(60, row, 222, 6);
    ExpectCell(21, row, ' ', 6);
  }
  // The same lettering as the art look, one column further left, in the menu description colour.
  for (int row = 6; row <= 13; ++row) {
    // Blanks count as well: the whole block of 27 by 8 cells has the role's colour.
    for (int col = 26; col <= 52; ++col) EXPECT_EQ(10, LocalScreen.At(col, row).attr);
    EXPECT_EQ(6, LocalScreen.At(53, row).attr) << "frame colour after the lettering";
  }
  EXPECT_NE(' ', LocalScreen.At(26, 6).ch);
  // Kept before Fresh() wipes the screen. Index 25 is column 26, and the 27 characters are one row
  // of the lettering; in the art look the same piece is on row 8 and starts in column 27, hence
  // index 26 below.
  const std::string plain_row7 = LocalScreen.RowText(7).substr(25, 27);
  EXPECT_EQ(std::string(19, ' ') + "\xDD" + std::string(39, ' ') + "\xDE", Row(5));
  ExpectCursor(1, 18);
  ExpectCallerSeesLocalScreen();

  // Has to bring back the art look, which this test switched off, as the second title is looked
  // for in the art look's place.
  Fresh();
  TitleScreen();
  EXPECT_EQ(plain_row7, LocalScreen.RowText(8).substr(26, 27));
}

TEST_F(MenuScreensTest, PlainLooksSendNoEscapesWithoutAnsi) {
  for (auto draw : {TitleScreen, ProtocolChoiceScreen}) {
    Fresh();
    // Set after Fresh(), which starts each screen from a new state. With ANSI off both screens
    // fall back to their plain look, and the assertion makes sure of it before they draw.
    Call.AnsiEnabled = false;
    ASSERT_FALSE(ExtendedAnsiActive());
    draw();
    EXPECT_EQ(std::string::npos, Sent().find('\x1b'));
    // The form feed is how the screen is cleared for a caller without ANSI.
    EXPECT_TRUE(Sent().starts_with("\f"));
  }
}

TEST_F(MenuScreensTest, ColorChart) {
  ClearScreen();
  ColorChartScreen();
  ExpectPanel({8, 1, 71, 19}, Style::kMenu);
  ExpectPlate({13, 4, 66, 9}, Style::kMenu);
  ExpectPlate({13, 10, 66, 15}, Style::kMenu);
  ExpectShadow({13, 10, 66, 15}, Style::kMenu);
  // The first plate's shadow shows beside it; below it the second plate covers it.
  for (int row = 5; row <= 9; ++row) ExpectCell(67, row, art::kMenuFieldChar, art::kShadow);
  // Row 10 is still the first plate's shadow: it lies one row lower than the plate, on rows 5-10,
  // while the second plate's own starts at row 11.
  ExpectCell(67, 10, art::kMenuFieldChar, art::kShadow);
  ExpectCell(15, 10, art::kHorizontal, art::kPlateLight);
  for (int row = 2; row <= 18; ++row) ExpectCell(69, row, art::kMenuFieldChar, art::kMenuField);

  // Index 14 is column 15, and 50 characters end in column 64, inside the plate's edges.
  EXPECT_EQ("1=Blue, 2=Green, 3=Cyan, 4=Red, 5=Magenta, 6=Brown",
            LocalScreen.RowText(5).substr(14, 50));
  EXPECT_EQ("7=Gray, 8=Dark Gray,  9=Light Blue, 10=Light Green",
            LocalScreen.RowText(6).substr(14, 50));
  EXPECT_EQ("11=Light Cyan, 12=Light Red, 13=Light Magenta", LocalScreen.RowText(7).substr(17, 45));
  EXPECT_EQ("14 = Yellow,  15 = White,  0 = NO CHANGE", LocalScreen.RowText(8).substr(19, 40));
  // Black on grey, 112; adding a foreground number gives that colour on the plate.
  constexpr uint8_t kGray = 16 * 7;
  struct Colored {
    int col, row;
    const char* text;
    uint8_t attr;
  };
  // A name is shown in the colour it stands for, so its number is added to kGray: Light Blue is 9
  // + 112 = 121. Gray would vanish as grey on grey, and NO CHANGE names no colour, so these two
  // are black like the numbers and commas.
  const Colored kColored[] = {
      {15, 5, "1", kGray},
      {16, 5, "=", art::kPlateLight},
      {17, 5, "Blue", 1 + kGray},
      {21, 5, ", ", kGray},
      {25, 5, "Green", 2 + kGray},
      {60, 5, "Brown", 6 + kGray},
      {17, 6, "Gray", kGray},
      {25, 6, "Dark Gray", 8 + kGray},
      {39, 6, "Light Blue", 9 + kGray},
      {54, 6, "Light Green", 10 + kGray},
      {21, 7, "Light Cyan", 11 + kGray},
      {36, 7, "Light Red", 12 + kGray},
      {50, 7, "Light Magenta", 13 + kGray},
      {20, 8, "14 ", kGray},
      {23, 8, "=", art::kPlateLight},
      {25, 8, "Yellow", 14 + kGray},
      {39, 8, "White", 15 + kGray},
      {51, 8, "NO CHANGE", kGray},
  };
  for (const Colored& c : kColored) {
    SCOPED_TRACE(c.text);
    ExpectText(c.col, c.row, c.text, c.attr);
  }
  ExpectMarker(35, 13, art::kPlateLight);
  ExpectEndsHome(19);

  // The chart's rows are too long for one text: each goes in pieces joined by ESC[A and a line
  // end, and the caller still sees every cell.
  std::vector<std::string> texts = SplitAtLineEnds(Sent());
  int continued = 0;
  // A piece ending in ESC[A goes up a row, so the line end after it returns to the same row and
  // the next piece continues there. Adding the bool counts such pieces.
  for (const std::string& text : texts) continued += text.ends_with("\x1b[A");
  EXPECT_GE(continued, 2);
  ExpectTextsFit();
  ExpectCallerSeesLocalScreen();
}

TEST_F(MenuScreensTest, PlainProtocolChoice) {
  Colors = ColorScheme{};
  Colors.ExtendedAnsi = 0;
  ProtocolChoiceScreen();
  // The frame covers columns 22-58: a corner, 35 characters and a corner.
  EXPECT_EQ(std::string(21, ' ') + "\xC9" + std::string(35, '\xCD') + "\xBB", Row(3));
  EXPECT_EQ(std::string(21, ' ') + "\xC8" + std::string(35, '\xCD') + "\xBC", Row(10));
  ExpectCell(22, 10, 200, Colors.BoxLineColor);
  const char* kLines[] = {"<A> -  XModem", "<B> -  YModem",    "<C> -  YModem-G",
                          "<D> -  ZModem", "<?> -  This Menu", "<Q> -  Quit"};
  for (int i = 0; i < 6; ++i) {
    const int row = 4 + i;
    SCOPED_TRACE(kLines[i]);
    // Cuts the seven characters up to the label, as in <A> with its dash and blanks. The label is
    // then padded to 22 columns, XModem with 16 blanks, so 6 + 7 + 22 = 35 fills the inside of the
    // frame.
    std::string label = std::string(kLines[i]).substr(7);
    EXPECT_EQ(std::string(21, ' ') + "\xBA      " + kLines[i] +
                  std::string(22 - label.size(), ' ') + "\xBA",
              Row(row));
    ExpectCell(22, row, 186, Colors.BoxLineColor);
    ExpectCell(29, row, '<', Colors.AccentColor);
    EXPECT_EQ(Colors.PromptLetterColor, LocalScreen.At(30, row).attr);
    ExpectText(31, row, "> ", Colors.AccentColor);
    ExpectText(33, row, "-  ", 15);
    ExpectText(36, row, label, Colors.MenuDescriptionColor);
    // The last padding blank before the frame: the padding has the label's colour, and the two
    // together run from column 36 to 57.
    ExpectCell(57, row, ' ', Colors.MenuDescriptionColor);
    ExpectCell(58, row, 186, Colors.BoxLineColor);
  }
  // The frame ends on row 10, and the cursor stands at the start of the second row below it.
  ExpectCursor(1, 12);
  ExpectCallerSeesLocalScreen();
}

// TitleScreen and ProtocolChoiceScreen are left out because they have a plain look of their own.
TEST_F(MenuScreensTest, ArtOnlyMenusDrawNothingInThePlainLook) {
  Colors.ExtendedAnsi = 0;
  DoorWrite("kept");
  const Cells before = LocalScreen;
  Sent();
  sent_.clear();
  // Called without MainMenuAfterHeading, whose clear would wipe the text that has to stay.
  MainMenuScreen(true);
  MainMenuScreen(false);
  SearchMenuScreen();
  SetupMenuScreen();
  ColorChartScreen();
  ProtocolSetupScreen();
  EXPECT_EQ("", Sent());
  EXPECT_TRUE(before == LocalScreen);
}

}  // namespace
}  // namespace bk
