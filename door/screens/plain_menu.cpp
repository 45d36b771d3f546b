// The plain look shared by the menus: the framed item box and the "Which" prompt.
#include "door/screens/plain_menu.h"

#include <string>

#include "door/data/color_scheme.h"
#include "door/runtime/output.h"

namespace bk {

namespace {

constexpr int kBoxIndent = 21;
constexpr int kBoxInner = 35;
constexpr int kItemIndent = 6;
constexpr size_t kItemTextWidth = 22;

std::string BoxEdge(char left, char right) {
  return std::string(kBoxIndent, ' ') + left + std::string(kBoxInner, '\xCD') + right;
}

void DrawItem(const PlainMenuItem& item) {
  UseBoxLineColor();
  DoorWrite(std::string(kBoxIndent, ' ') + '\xBA' + std::string(kItemIndent, ' '));
  UseAccentColor();
  DoorWrite("<");
  UsePromptLetterColor();
  DoorWrite(std::string(1, item.key));
  UseAccentColor();
  DoorWrite("> ");
  SetWhite();
  DoorWrite("-  ");
  UseMenuDescriptionColor();
  std::string text(item.text);
  text.resize(kItemTextWidth, ' ');
  DoorWrite(text);
  UseBoxLineColor();
  DoorWriteLn("\xBA");
}

}  // namespace

void DrawPlainMenuBox(std::span<const PlainMenuItem> items) {
  UseBoxLineColor();
  DoorWriteLn(BoxEdge('\xC9', '\xBB'));
  for (const PlainMenuItem& item : items) DrawItem(item);
  DoorWriteLn(BoxEdge('\xC8', '\xBC'));
  DoorNewLine();
}

void WritePlainWhichPrompt() {
  UsePromptLetterColor();
  DoorWrite(std::string(30, ' ') + "Which ");
  SetWhite();
  DoorWrite(": ");
  UseUserInputColor();
}

}  // namespace bk
