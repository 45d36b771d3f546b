// The plain look shared by the menus: the version heading, the framed item box and the "Which"
// prompt.
#include "door/screens/plain_menu.h"

#include <string>

#include "door/data/color_scheme.h"
#include "door/runtime/output.h"
#include "door/screens/color_roles.h"
#include "generated/version.h"

namespace bk {

namespace {

// Builds menu output line by line at the cursor, without clearing the screen or positioning
// anything, so the caller does both first. The two box functions share DrawFrame, which sets
// DrawItem rows between two BoxEdge lines; the PlainMenuFrame handed down supplies the indent and
// widths.
std::string BoxEdge(const PlainMenuFrame& frame, char left, char right) {
  return std::string(frame.indent, ' ') + left + std::string(frame.inner_width, '\xCD') + right;
}

void DrawItem(const PlainMenuFrame& frame, const PlainMenuItem& item, char edge = '\xBA') {
  UseBoxLineColor();
  DoorWrite(std::string(frame.indent, ' ') + edge + std::string(frame.gap, ' '));
  UseAccentColor();
  DoorWrite(frame.opening);
  UsePromptLetterColor();
  DoorWrite(std::string(1, item.key));
  UseAccentColor();
  DoorWrite("> ");
  SetWhite();
  DoorWrite("-  ");
  UseMenuDescriptionColor();
  std::string text(item.text);
  // Pads a short text and cuts a long one, so the right edge stays in line. In the standard frame,
  // gap 6, bracket 1, key 1, "> " 2, "-  " 3 and text 22 add up to the inner width of 35; a new
  // frame must keep that sum.
  text.resize(frame.text_width, ' ');
  DoorWrite(text);
  UseBoxLineColor();
  DoorWriteLn(std::string(1, edge));
}

void DrawFrame(std::span<const PlainMenuItem> items, const PlainMenuFrame& frame) {
  UseBoxLineColor();
  DoorWriteLn(BoxEdge(frame, '\xC9', '\xBB'));
  for (const PlainMenuItem& item : items) DrawItem(frame, item);
  // DrawItem ends in the box-line colour, so the bottom edge needs no colour call.
  DoorWriteLn(BoxEdge(frame, '\xC8', '\xBC'));
}

}  // namespace

void DrawPlainMenuBox(std::span<const PlainMenuItem> items, const PlainMenuFrame& frame) {
  DrawFrame(items, frame);
  DoorNewLine();
}

void DrawPlainMenuBoxWithExtras(std::span<const PlainMenuItem> items,
                                std::span<const PlainMenuItem> extras,
                                const PlainMenuFrame& frame) {
  DrawFrame(items, frame);
  for (const PlainMenuItem& item : extras) DrawItem(frame, item, ' ');
}

void WritePlainWhichPrompt() {
  UsePromptLetterColor();
  DoorWrite(std::string(30, ' ') + "Which ");
  SetWhite();
  DoorWrite(": ");
  UseUserInputColor();
}

void WriteVersionHeading() {
  DoorWrite(std::string(16, ' '));
  SetMagenta();
  DoorWrite("BoardKeep ");
  SetLightMagenta();
  DoorWrite(std::string("v") + kVersion + "  ");
  DoorNewLine();
}

}  // namespace bk
