// The art editors and prompt boxes: their panels, plates, dividers and markers, and where they
// leave the cursor for their callers.
#include <functional>
#include <string>
#include <vector>

#include "door/runtime/output.h"
#include "door/screens/screens.h"
#include "tests/unit/screens/screens_test_util.h"

namespace bk {
namespace {

using art::Rect;
using art::Style;

struct Marker {
  int col, row;
};

struct BoxCase {
  const char* name;
  void (*draw)();
  // Given as left, top, right, bottom, with the edges inside the rectangle: {8, 2, 71, 9} covers
  // columns 8-71 of rows 2-9.
  Rect panel;
  std::vector<int> dividers;
  std::vector<Rect> plates;
  std::vector<Marker> markers;  // bright white
};

const BoxCase kBoxCases[] = {
    {"search prompt", SearchPromptBox, {8, 2, 71, 9}, {}, {{13, 4, 66, 6}}, {}},
    {"wait", WaitBox, {8, 3, 71, 10}, {}, {{13, 5, 66, 7}}, {}},
    {"security level", SecLevelBox, {8, 9, 71, 17}, {}, {{13, 11, 66, 14}}, {{35, 13}}},
    {"protocol editor",
     ProtocolEditScreen,
     {8, 1, 71, 22},
     {8, 15},
     {{13, 3, 66, 6}, {13, 10, 66, 13}, {13, 17, 66, 20}},
     {{35, 5}, {35, 12}, {35, 19}}},
    {"archiver editor",
     ArchiverEditScreen,
     {8, 3, 71, 19},
     {11},
     {{13, 5, 66, 8}, {13, 13, 66, 16}},
     {{35, 7}, {35, 15}}},
};

class BoxScreensTest : public ScreenTest {};

TEST_F(BoxScreensTest, BoxesShowTheirBlocks) {
  for (const BoxCase& c : kBoxCases) {
    SCOPED_TRACE(c.name);
    Fresh();
    DoorWrite("left over from before");
    c.draw();
    EXPECT_EQ(std::string::npos, Row(1).find("left over")) << "the box clears the screen";
    ExpectPanel(c.panel, Style::kMenu, c.dividers);
    for (int row : c.dividers) {
      SCOPED_TRACE("divider on row " + std::to_string(row));
      ExpectCell(c.panel.left, row, ' ', art::kFrame);
      for (int col = c.panel.left + 1; col < c.panel.right; ++col) {
        ExpectCell(col, row, art::kLowerHalf, art::kFrame);
      }
      ExpectCell(c.panel.right, row, ' ', art::kFrame);
      ExpectCell(c.panel.left + 2, row + 1, art::kMenuFieldChar, art::kMenuField);
    }
    for (const Rect& plate : c.plates) {
      ExpectPlate(plate, Style::kMenu);
      ExpectShadow(plate, Style::kMenu);
    }
    for (const Marker& m : c.markers) ExpectMarker(m.col, m.row, art::kPlateLight);
    int markers = 0;
    // Counts the marker characters of the whole screen, two for each marker, so that a stray one
    // outside the listed places fails as well.
    for (int row = 1; row <= 23; ++row) {
      for (int col = 1; col <= 80; ++col)
        markers += LocalScreen.At(col, row).ch == art::kMarkerChar;
    }
    EXPECT_EQ(2 * static_cast<int>(c.markers.size()), markers);
    // The free rows of the plates hold nothing yet: the callers write there.
    for (const Rect& plate : c.plates) {
      // RowText's index 13 is column 14, and 52 cells reach column 65: the inside of a plate whose
      // edges are in columns 13 and 66.
      EXPECT_EQ(std::string(52, ' '), LocalScreen.RowText(plate.top + 1).substr(13, 52));
    }
    ExpectCallerSeesLocalScreen();
    ExpectTextsFit();
  }
}

TEST_F(BoxScreensTest, BoxesEndHomeOnTheirLastRow) {
  for (const BoxCase& c : kBoxCases) {
    // WaitBox alone keeps the cursor where the drawing ended, which the next test covers.
    if (c.draw == WaitBox) continue;
    SCOPED_TRACE(c.name);
    Fresh();
    c.draw();
    ExpectEndsHome(c.panel.bottom);
  }
}

TEST_F(BoxScreensTest, WaitBoxLeavesTheCursorAfterItsLastCellOnBlack) {
  WaitBox();
  EXPECT_TRUE(Sent().ends_with("\x1b[40m"));
  EXPECT_EQ(std::string::npos, Sent().find("\x1b[255D"));
  // One column past the panel's lower right cell, which is at column 71 of row 10.
  ExpectCursor(72, 10);
  EXPECT_EQ(0, CurrentBackground());
  CallerTerminal caller = Replay();
  EXPECT_EQ(72, caller.screen().cursor_col);
  EXPECT_EQ(10, caller.screen().cursor_row);
  // The high half of the attribute holds the background, so black gives 0.
  EXPECT_EQ(0, caller.attr() >> 4);

  // A caller's message on the free row lands on the plate.
  GotoXY(38 - 13, 6);
  // Blue on the plate's grey, 1 + 16 * 7 = 113. The 25 characters fill columns 25-49 and leave the
  // plate's cells on both sides as they were.
  SetColor(1, 7);
  DoorWrite("Please Hold, Zipping File");
  ExpectText(25, 6, "Please Hold, Zipping File", 1 + 16 * 7);
  ExpectCell(14, 6, ' ', art::kPlateDark);
  ExpectCell(66, 6, art::kVertical, art::kPlateDark);
}

TEST_F(BoxScreensTest, PromptBoxesAndEditorsDrawNothingInThePlainLook) {
  Colors.ExtendedAnsi = 0;
  // Put on the screen so that a box which only cleared it would be noticed too.
  DoorWrite("kept");
  const Cells before = LocalScreen;
  // Sent() returns the same bytes when asked again, so sent_ has to be emptied for the check below
  // to see the boxes alone.
  Sent();
  sent_.clear();
  for (const BoxCase& c : kBoxCases) c.draw();
  EXPECT_EQ("", Sent());
  EXPECT_TRUE(before == LocalScreen);
}

}  // namespace
}  // namespace bk
