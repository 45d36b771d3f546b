// The plain look shared by the menus: the framed item box and the "Which" prompt.
#pragma once

#include <span>
#include <string_view>

namespace bk {

struct PlainMenuItem {
  char key;
  std::string_view text;
};

// The 58-column double frame in the box-line colour with one row per item, then a blank line.
void DrawPlainMenuBox(std::span<const PlainMenuItem> items);
// "Which : " under a plain menu, leaving the user-input colour for the key's echo.
void WritePlainWhichPrompt();

}  // namespace bk
