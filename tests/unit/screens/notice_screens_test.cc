// The four notices: art picture, the pause under it, and the plain looks of three of them.
#include <string>

#include "door/base/text.h"
#include "door/data/color_scheme.h"
#include "door/runtime/output.h"
#include "door/screens/color_roles.h"
#include "door/screens/screens.h"
#include "tests/unit/screens/screens_test_util.h"

namespace bk {
namespace {

using art::Rect;
using art::Style;

struct NoticeCase {
  const char* name;
  void (*show)();
  Rect panel, plate, box;
  int text_col, text_row;
  const char* text;
  int pause_row;
};

const NoticeCase kNoticeCases[] = {
    {"not authorized",
     NotAuthorizedBox,
     {13, 6, 68, 15},
     {19, 8, 62, 12},
     {24, 9, 57, 11},
     27,
     10,
     "Sorry, you can't do that !!!",
     16},
    {"no matches",
     NoMatchesBox,
     {13, 7, 68, 16},
     {19, 9, 62, 13},
     {24, 10, 57, 12},
     27,
     11,
     "Sorry...  No Matches Found !",
     17},
    {"not yours",
     NotYoursBox,
     {8, 6, 75, 15},
     {14, 8, 69, 12},
     {19, 9, 64, 11},
     22,
     10,
     "Sorry, this listing NOT entered by YOU !",
     17},
    {"entry deleted",
     EntryDeletedBox,
     {13, 6, 68, 15},
     {19, 8, 62, 12},
     {24, 9, 57, 11},
     27,
     10,
     "E n t r y    D e l e t e d !",
     17},
};

class NoticeScreensTest : public ScreenTest {
 protected:
  // The caller's key that ends the pause is already on the line.
  void KeyWaiting() { line_->Feed("x"); }
};

TEST_F(NoticeScreensTest, ArtNoticesShowTheMessageAndPauseBelow) {
  for (const NoticeCase& c : kNoticeCases) {
    SCOPED_TRACE(c.name);
    Fresh();
    DoorWriteLn("left over from before");
    KeyWaiting();
    c.show();
    EXPECT_EQ(std::string::npos, Row(1).find("left over")) << "the notice clears the screen";
    ExpectPanel(c.panel, Style::kNotice);
    ExpectPlate(c.plate, Style::kNotice);
    ExpectShadow(c.plate, Style::kNotice);
    ExpectSunkenBox(c.box, Style::kNotice);
    ExpectText(c.text_col, c.text_row, c.text, art::kNoticeLight);
    EXPECT_EQ(art::kNoticeDark >> 4, LocalScreen.At(c.box.left + 1, c.text_row).attr >> 4);
    EXPECT_EQ(' ', LocalScreen.At(c.text_col - 1, c.text_row).ch);
    EXPECT_EQ(' ', LocalScreen.At(c.text_col + std::string(c.text).size(), c.text_row).ch);
    // The pause prompt stands after 33 spaces on the row below the picture, and the prompt's
    // key was taken.
    const std::string pause_row = Row(c.pause_row);
    // (The animation leaves one letter of the word in lower case.)
    EXPECT_EQ(std::string(33, ' ') + "[\xFE] PAUSE [\xFE]", UpperCase(pause_row));
    for (int row = c.panel.bottom + 1; row < c.pause_row; ++row) EXPECT_EQ("", Row(row));
    EXPECT_TRUE(line_->incoming.empty());
    ExpectCallerSeesLocalScreen();
    const size_t picture_end = Sent().find("\x1b[0m\x1b[255D");
    ASSERT_NE(std::string::npos, picture_end);
    ExpectTextsFit(picture_end);
  }
}

TEST_F(NoticeScreensTest, PlainNotices) {
  struct PlainCase {
    const char* name;
    void (*show)();
    const char* text;
    bool clears;
  };
  const PlainCase kPlainCases[] = {
      {"no matches", NoMatchesBox, "No Matches Found", false},
      {"not yours", NotYoursBox, "This listing NOT entered by YOU !", true},
      {"entry deleted", EntryDeletedBox, "Entry Deleted!", true},
  };
  for (const PlainCase& c : kPlainCases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Colors.ExtendedAnsi = 0;
    Colors.AccentColor = 12;
    DoorWriteLn("listing shown before");
    KeyWaiting();
    c.show();
    // Two line ends below what was there (or below the top of a cleared screen), then the
    // centred text in the accent colour and the pause on the next row.
    const int text_row = c.clears ? 3 : 4;
    EXPECT_EQ(c.clears ? "" : "listing shown before", Row(1));
    EXPECT_EQ("", Row(text_row - 1));
    EXPECT_EQ(CenterText(c.text), Row(text_row));
    const int col = 1 + (80 - static_cast<int>(std::string(c.text).size())) / 2;
    ExpectText(col, text_row, c.text, 12);
    EXPECT_EQ("[\xFE] PAUSE [\xFE]", UpperCase(Row(text_row + 1)));
    ExpectCallerSeesLocalScreen();
  }
}

TEST_F(NoticeScreensTest, PlainNoticesForACallerWithoutAnsiAreText) {
  Call.AnsiEnabled = false;
  ASSERT_FALSE(ExtendedAnsiActive());
  KeyWaiting();
  NotYoursBox();
  EXPECT_EQ("\f\r\n\r\n" + CenterText("This listing NOT entered by YOU !") + "\r\n[ ] PAUSE [ ]",
            Sent());
}

TEST_F(NoticeScreensTest, NotAuthorizedHasNoPlainLook) {
  Colors.ExtendedAnsi = 0;
  NotAuthorizedBox();
  EXPECT_EQ("", Sent());
  EXPECT_EQ("", Row(1));
}

}  // namespace
}  // namespace bk
