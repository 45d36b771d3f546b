// The plain look shared by the menus: the version heading, the framed item box and the "Which"
// prompt.
#pragma once

#include <span>
#include <string_view>

namespace bk {

struct PlainMenuItem {
  char key;
  std::string_view text;
};

// Where a plain menu's frame stands and how its item rows are laid out.
struct PlainMenuFrame {
  int indent;                // blanks before the frame
  int inner_width;           // double lines between the corners
  int gap;                   // blanks after the left edge, in the frame's colour
  std::string_view opening;  // the key's opening bracket, in the accent colour
  size_t text_width;         // the item text, padded with blanks
};
// The 58-column frame of the main, protocol and setup menus.
constexpr PlainMenuFrame kStandardMenuFrame{21, 35, 6, "<", 22};

// The double frame in the box-line colour with one row per item, then a blank line.
void DrawPlainMenuBox(std::span<const PlainMenuItem> items,
                      const PlainMenuFrame& frame = kStandardMenuFrame);
// The same box, followed by `extras` in place of the blank line: item rows drawn as the box's
// own, with blanks where the frame's edges stand, for items that hang under a menu.
void DrawPlainMenuBoxWithExtras(std::span<const PlainMenuItem> items,
                                std::span<const PlainMenuItem> extras,
                                const PlainMenuFrame& frame = kStandardMenuFrame);
// "Which : " under a plain menu, leaving the user-input colour for the key's echo.
void WritePlainWhichPrompt();
// The heading over the main and setup menus: 16 blanks, "BoardKeep " in magenta, "v" and the
// version in light magenta with two blanks, then a line end.
void WriteVersionHeading();

}  // namespace bk
