// The title: "BoardKeep" in large line-drawing letters, on a raised plate (art look) or inside a
// half-block frame in the colour roles (plain look).
#include <array>
#include <string>
#include <string_view>

#include "door/data/color_scheme.h"
#include "door/runtime/output.h"
#include "door/screens/art_blocks.h"
#include "door/screens/color_roles.h"
#include "door/screens/screens.h"

namespace bk {

namespace {

// The lettering in a legend of ASCII stand-ins for its code page 437 line characters, so the
// letters can be read here: F 214, T 210, L 211, W 208, E 199, | 186, - 196, 7 191, J 217,
// H 180, v 194, ^ 193. "Board" on the first four rows, "Keep" on the last four.
constexpr int kLetteringWidth = 27;
constexpr std::array<std::string_view, 8> kLettering = {
    "F--7  F---7 F---7 F--7 T--7",  //
    "E--^7 |   | |   | E-vJ |  |",  //
    "|   | |   | E---H | L7 |  |",  //
    "L---J L---J W   W W  W W--J",  //
    "T 7 F-- F-- F-7            ",  //
    "E-J E-  E-  | |            ",  //
    "E-7 |   |   E-J            ",  //
    "W W L-- L-- W              ",  //
};

constexpr bool AllRowsFullWidth() {
  for (std::string_view row : kLettering) {
    if (row.size() != kLetteringWidth) return false;
  }
  return true;
}
static_assert(AllRowsFullWidth(), "every lettering row spans the lettering's columns");

struct LegendEntry {
  char stand_in;
  uint8_t cp437;
};
constexpr LegendEntry kLegend[] = {
    {'F', 214}, {'T', 210}, {'L', 211}, {'W', 208}, {'E', 199}, {'|', 186},
    {'-', 196}, {'7', 191}, {'J', 217}, {'H', 180}, {'v', 194}, {'^', 193},
};

std::string LetteringRow(int index) {
  std::string row;
  for (char c : kLettering[index]) {
    uint8_t out = static_cast<uint8_t>(c);
    for (const LegendEntry& entry : kLegend) {
      if (entry.stand_in == c) out = entry.cp437;
    }
    row += static_cast<char>(out);
  }
  return row;
}

// Art look: panel 19-61 on rows 4-18, a light-grey plate on rows 6-15 (frame 25-55 with a grey
// column on each side) and the lettering from column 27 on rows 7-14.
void DrawArtTitle() {
  using namespace art;
  Picture pic;
  DrawPanel(pic, {19, 4, 61, 18}, Style::kMenu);
  const Rect plate_area = {24, 6, 56, 15};
  DrawShadow(pic, plate_area, Style::kMenu);
  pic.Fill(plate_area, ' ', kPlateDark);
  DrawPlate(pic, {25, 6, 55, 15}, Style::kMenu);
  for (int i = 0; i < static_cast<int>(kLettering.size()); ++i) {
    pic.Text(27, 7 + i, LetteringRow(i), kPlateDark);
  }
  SendLoneSgr40Line();
  DoorNewLine();
  DoorNewLine();
  SendPicture(pic, Ending::kHome);
}

// Plain look: a 41-column frame from column 20 on rows 3-17, the lettering from column 26 on
// rows 6-13.
void DrawPlainTitle() {
  const std::string indent(19, ' ');
  const std::string side(1, static_cast<char>(art::kLeftHalf));
  const std::string other_side(1, static_cast<char>(art::kRightHalf));
  DoorNewLine();
  DoorNewLine();
  UseBoxLineColor();
  DoorWriteLn(indent + std::string(41, static_cast<char>(art::kLowerHalf)));
  const std::string blank_row = indent + side + std::string(39, ' ') + other_side;
  for (int row = 4; row <= 16; ++row) {
    const int index = row - 6;
    if (index < 0 || index >= static_cast<int>(kLettering.size())) {
      DoorWriteLn(blank_row);
      continue;
    }
    DoorWrite(indent + side + std::string(5, ' '));
    UseMenuDescriptionColor();
    DoorWrite(LetteringRow(index));
    UseBoxLineColor();
    DoorWriteLn(std::string(39 - 5 - kLetteringWidth, ' ') + other_side);
  }
  DoorWriteLn(indent + std::string(41, static_cast<char>(art::kUpperHalf)));
}

}  // namespace

void TitleScreen() {
  ClearScreen();
  if (ExtendedAnsiActive()) {
    DrawArtTitle();
  } else {
    DrawPlainTitle();
  }
}

}  // namespace bk
