// The four notices: a message on a blue plate in a cross-hatched panel, then a pause; three of
// them also have a plain look of one centred line in the accent colour.
#include <string_view>

#include "door/base/text.h"
#include "door/data/color_scheme.h"
#include "door/runtime/output.h"
#include "door/runtime/prompts.h"
#include "door/screens/art_blocks.h"
#include "door/screens/color_roles.h"
#include "door/screens/screens.h"

namespace bk {

namespace {

// A notice panel of rows top..top + 9: the blue plate two rows in, the sunken box inside it, the
// message on the box's middle row. line_ends_before brings the cursor from row 2 to the top row;
// line_ends_after from the last row to the row of the pause.
struct Notice {
  int line_ends_before;
  int top;
  int panel_left, panel_right;
  int plate_left, plate_right;
  int box_left, box_right;
  int text_col;
  std::string_view text;
  int line_ends_after;
};

constexpr Notice kNotAuthorized = {4, 6, 13, 68, 19, 62, 24, 57, 27, "Sorry, you can't do that !!!",
                                   1};
constexpr Notice kNoMatches = {5, 7, 13, 68, 19, 62, 24, 57, 27, "Sorry...  No Matches Found !", 1};
constexpr Notice kNotYours = {
    4, 6, 8, 75, 14, 69, 19, 64, 22, "Sorry, this listing NOT entered by YOU !", 2};
constexpr Notice kEntryDeleted = {4, 6, 13, 68, 19, 62, 24, 57, 27, "E n t r y    D e l e t e d !",
                                  2};

// The art notice, from a cleared screen, through the pause.
void ShowArtNotice(const Notice& notice) {
  using namespace art;
  ClearScreen();
  SendLoneSgr40Line();
  for (int i = 0; i < notice.line_ends_before; ++i) DoorNewLine();
  Picture pic;
  const int top = notice.top;
  DrawPanel(pic, {notice.panel_left, top, notice.panel_right, top + 9}, Style::kNotice);
  DrawRaisedPlate(pic, {notice.plate_left, top + 2, notice.plate_right, top + 6}, Style::kNotice);
  DrawSunkenBox(pic, {notice.box_left, top + 3, notice.box_right, top + 5}, Style::kNotice);
  pic.Text(notice.text_col, top + 4, notice.text, kNoticeLight);
  SendPicture(pic, Ending::kHome);
  for (int i = 0; i < notice.line_ends_after; ++i) DoorNewLine();
  RepeatChar(' ', 32);
  PausePrompt();
}

// The plain notice: one centred line in the accent colour, then the pause.
void ShowPlainNotice(std::string_view text) {
  DoorNewLine();
  DoorNewLine();
  UseAccentColor();
  DoorWriteLn(CenterText(text));
  PausePrompt();
}

}  // namespace

void NotAuthorizedBox() {
  if (!ExtendedAnsiActive()) return;
  ShowArtNotice(kNotAuthorized);
}

void NoMatchesBox() {
  if (ExtendedAnsiActive()) {
    ShowArtNotice(kNoMatches);
  } else {
    ShowPlainNotice("No Matches Found");
  }
}

void NotYoursBox() {
  if (ExtendedAnsiActive()) {
    ShowArtNotice(kNotYours);
    return;
  }
  ClearScreen();
  ShowPlainNotice("This listing NOT entered by YOU !");
}

void EntryDeletedBox() {
  if (ExtendedAnsiActive()) {
    ShowArtNotice(kEntryDeleted);
    return;
  }
  ClearScreen();
  ShowPlainNotice("Entry Deleted!");
}

}  // namespace bk
