// The menu-style art screens: five item menus on one layout, the colour chart, and the plain look
// of the protocol choice.
#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "door/data/color_scheme.h"
#include "door/runtime/output.h"
#include "door/screens/art_blocks.h"
#include "door/screens/color_roles.h"
#include "door/screens/plain_menu.h"
#include "door/screens/screens.h"

namespace bk {

namespace {

using art::Ending;
using art::Picture;
using art::Style;

struct MenuItem {
  char key;
  std::string_view label;
};

// The five menus share their columns: panel 12-67, plate 18-61, sunken box 23-56. Items stand on
// consecutive rows from the box's second row; the marker sits under the box.
constexpr int kPanelLeft = 12, kPanelRight = 67;
constexpr int kPlateLeft = 18, kPlateRight = 61;
constexpr int kBoxLeft = 23, kBoxRight = 56;

struct MenuLayout {
  int panel_top, panel_bottom;
  int plate_top, plate_bottom;
  int box_top, box_bottom;
  int key_col;
  int marker_col, marker_row;
  std::span<const MenuItem> items;
};

constexpr MenuItem kMainItems[] = {
    {'A', "Add a BBS"},  {'B', "Display BBS List"}, {'D', "Delete a BBS"},
    {'E', "Edit a BBS"}, {'S', "Search for a BBS"}, {'X', "Download BBSList"},
    {'?', "This menu"},  {'Z', "Setup Menu"},       {'Q', "Quit to BBS"},
};
// The caller's main menu lacks the setup item.
constexpr MenuItem kCallerMainItems[] = {
    {'A', "Add a BBS"},  {'B', "Display BBS List"}, {'D', "Delete a BBS"},
    {'E', "Edit a BBS"}, {'S', "Search for a BBS"}, {'X', "Download BBSList"},
    {'?', "This menu"},  {'Q', "Quit to BBS"},
};
constexpr MenuItem kSearchItems[] = {
    {'A', "Area Code"}, {'B', "Phone Exchange"}, {'C', "Board Name"},      {'D', "SysOp Name"},
    {'E', "City/Town"}, {'F', "State"},          {'G', "Number of Nodes"}, {'H', "Baud Rate"},
    {'I', "Software"},  {'?', "This menu"},      {'Q', "Quit to Main"},
};
constexpr MenuItem kSetupItems[] = {
    {'A', "Boxes/Lines"},         {'B', "Description Lines"},  {'C', "Menu Descriptions"},
    {'D', "Prompt/Menu Letters"}, {'E', "Description Fields"}, {'F', "User Input"},
    {'G', "Tog. Ext. Ansi"},      {'H', "Setup SecLevel"},     {'I', "Setup Protocols"},
    {'?', "This menu"},           {'Q', "Quit to Main"},
};
// The settings of BoardKeep.ini; their values are written beside the labels by the caller.
constexpr MenuItem kSettingsItems[] = {
    {'A', "Internet Rows"}, {'B', "Checks at Once"},  {'C', "Check Timeout"},
    {'D', "Check Private"}, {'E', "Hide Down Days"},  {'F', "Board Visits"},
    {'G', "Visit Only Up"}, {'H', "Visit Min Level"}, {'I', "Visit Private"},
    {'?', "This menu"},     {'Q', "Quit to Setup"},
};
constexpr MenuItem kProtocolSetupItems[] = {
    {'A', "XModem"}, {'B', "YModem"},    {'C', "YModem-G"},           {'D', "ZModem"},
    {'E', "PKZip"},  {'?', "This menu"}, {'Q', "Quit to Sysop Menu"},
};
constexpr MenuItem kProtocolChoiceItems[] = {
    {'A', "XModem"}, {'B', "YModem"},    {'C', "YModem-G"},
    {'D', "ZModem"}, {'?', "This menu"}, {'Q', "Quit"},
};

constexpr MenuLayout kSysopMainMenu = {3, 21, 5, 18, 6, 16, 30, 32, 17, kMainItems};
constexpr MenuLayout kCallerMainMenu = {4, 21, 6, 18, 7, 16, 30, 32, 17, kCallerMainItems};
constexpr MenuLayout kSearchMenu = {2, 22, 4, 19, 5, 17, 32, 34, 18, kSearchItems};
constexpr MenuLayout kSetupMenu = {2, 22, 4, 19, 5, 17, 30, 32, 18, kSetupItems};
constexpr MenuLayout kSettingsMenu = {2, 22, 4, 19, 5, 17, 30, 32, 18, kSettingsItems};
constexpr MenuLayout kProtocolSetupMenu = {2, 18, 4, 15, 5, 13, 33, 32, 14, kProtocolSetupItems};
constexpr MenuLayout kProtocolChoiceMenu = {2, 17, 4, 14, 5, 12, 33, 32, 13, kProtocolChoiceItems};

art::Picture MenuPicture(const MenuLayout& menu) {
  using namespace art;
  Picture pic;
  DrawPanel(pic, {kPanelLeft, menu.panel_top, kPanelRight, menu.panel_bottom}, Style::kMenu);
  DrawRaisedPlate(pic, {kPlateLeft, menu.plate_top, kPlateRight, menu.plate_bottom}, Style::kMenu);
  DrawSunkenBox(pic, {kBoxLeft, menu.box_top, kBoxRight, menu.box_bottom}, Style::kMenu);
  int row = menu.box_top + 1;
  for (const MenuItem& item : menu.items)
    DrawItemLine(pic, menu.key_col, row++, item.key, item.label);
  DrawMarker(pic, menu.marker_col, menu.marker_row, kPlateDark);
  return pic;
}

// A menu's picture never changes, so the texts that draw it are worked out on its first showing
// and kept for the next.
void SendMenu(const MenuLayout& menu) {
  static std::vector<std::pair<const MenuLayout*, std::vector<art::ArtText>>> kept;
  auto it = std::find_if(kept.begin(), kept.end(), [&](const auto& k) { return k.first == &menu; });
  if (it == kept.end()) {
    kept.emplace_back(&menu, art::PictureTexts(MenuPicture(menu), Ending::kHome));
    it = kept.end() - 1;
  }
  art::SendTexts(it->second);
}

// The colour chart: each colour name in its own colour on light grey, "=" in bright white,
// everything else black. Light grey and "NO CHANGE" are black, since grey would not show.
struct ChartName {
  std::string_view name;
  uint8_t colour;
};
struct ChartRow {
  int col, row;
  std::string_view text;
  std::span<const ChartName> names;  // in the order they appear
};
constexpr ChartName kChartNames5[] = {{"Blue", 1}, {"Green", 2},   {"Cyan", 3},
                                      {"Red", 4},  {"Magenta", 5}, {"Brown", 6}};
constexpr ChartName kChartNames6[] = {
    {"Gray", 0}, {"Dark Gray", 8}, {"Light Blue", 9}, {"Light Green", 10}};
constexpr ChartName kChartNames7[] = {{"Light Cyan", 11}, {"Light Red", 12}, {"Light Magenta", 13}};
constexpr ChartName kChartNames8[] = {{"Yellow", 14}, {"White", 15}, {"NO CHANGE", 0}};
constexpr ChartRow kChartRows[] = {
    {15, 5, "1=Blue, 2=Green, 3=Cyan, 4=Red, 5=Magenta, 6=Brown", kChartNames5},
    {15, 6, "7=Gray, 8=Dark Gray,  9=Light Blue, 10=Light Green", kChartNames6},
    {18, 7, "11=Light Cyan, 12=Light Red, 13=Light Magenta", kChartNames7},
    {20, 8, "14 = Yellow,  15 = White,  0 = NO CHANGE", kChartNames8},
};

void DrawChartRow(Picture& pic, const ChartRow& chart) {
  constexpr uint8_t kOnGray = 16 * 7;
  for (size_t i = 0; i < chart.text.size(); ++i) {
    pic.Put(chart.col + static_cast<int>(i), chart.row, static_cast<uint8_t>(chart.text[i]),
            chart.text[i] == '=' ? art::kPlateLight : art::kPlateDark);
  }
  size_t from = 0;
  for (const ChartName& name : chart.names) {
    const size_t at = chart.text.find(name.name, from);
    if (at == std::string_view::npos) continue;
    pic.Text(chart.col + static_cast<int>(at), chart.row, name.name, name.colour + kOnGray);
    from = at + name.name.size();
  }
}

// Plain protocol choice: a double-line box from column 22 with one item a row.
constexpr PlainMenuItem kPlainProtocolItems[] = {
    {'A', "XModem"}, {'B', "YModem"},    {'C', "YModem-G"},
    {'D', "ZModem"}, {'?', "This Menu"}, {'Q', "Quit"},
};

constexpr PlainMenuItem kPlainDirectoryItem[] = {{'S', "SyncTERM List"}};

void DrawPlainProtocolChoice() {
  DoorNewLine();
  DoorNewLine();
  DrawPlainMenuBox(kPlainProtocolItems);
}

// A grey tag on a menu panel's field under its plate, its key in the menu's key column.
void ExtraItemTag(int key_col, int row, char key, std::string_view label) {
  GotoXY(key_col - 1, row);
  SetBlackOnGray();
  DoorWrite(std::string(" ") + key + " ");
  SetColor(15, 7);
  DoorWrite("- ");
  SetColor(1, 7);
  DoorWrite(std::string(label) + " ");
}

}  // namespace

void MainMenuScreen(bool sysop_variant) {
  if (!ExtendedAnsiActive()) return;
  SetWhite();
  if (!sysop_variant) DoorNewLine();
  art::SendLoneSgr40Line();
  SendMenu(sysop_variant ? kSysopMainMenu : kCallerMainMenu);
}

void SearchMenuScreen() {
  if (!ExtendedAnsiActive()) return;
  SetWhite();
  art::SendLoneSgr40Line();
  SendMenu(kSearchMenu);
}

void SetupMenuScreen() {
  if (!ExtendedAnsiActive()) return;
  art::SendLoneSgr40Line();
  SendMenu(kSetupMenu);
}

void SetupExtraItemsScreen() {
  if (!ExtendedAnsiActive()) return;
  // A grey tag on the panel's field under the plate, its key in the menu's key column.
  GotoXY(kSetupExtraKeyCol - 1, kSetupExtraRow);
  SetBlackOnGray();
  DoorWrite(" J ");
  SetColor(15, 7);
  DoorWrite("- ");
  SetColor(1, 7);
  DoorWrite("Internet Settings ");
}

void InternetSettingsScreen() {
  if (!ExtendedAnsiActive()) return;
  art::SendLoneSgr40Line();
  SendMenu(kSettingsMenu);
}

void ColorChartScreen() {
  if (!ExtendedAnsiActive()) return;
  using namespace art;
  Picture pic;
  DrawPanel(pic, {8, 1, 71, 19}, Style::kMenu);
  DrawRaisedPlate(pic, {13, 4, 66, 9}, Style::kMenu);
  DrawRaisedPlate(pic, {13, 10, 66, 15}, Style::kMenu);
  for (const ChartRow& row : kChartRows) DrawChartRow(pic, row);
  DrawMarker(pic, 35, 13, kPlateLight);
  SendPicture(pic, Ending::kHome);
}

void ProtocolSetupScreen() {
  if (!ExtendedAnsiActive()) return;
  ClearScreen();
  art::SendLoneSgr40Line();
  SendMenu(kProtocolSetupMenu);
}

void ProtocolChoiceScreen() {
  ClearScreen();
  if (!ExtendedAnsiActive()) {
    DrawPlainProtocolChoice();
    return;
  }
  ClearScreen();
  art::SendLoneSgr40Line();
  SendMenu(kProtocolChoiceMenu);
  GotoXY(36, 13);
}

void ProtocolChoiceWithDirectoryScreen() {
  if (!ExtendedAnsiActive()) {
    ClearScreen();
    DoorNewLine();
    DoorNewLine();
    DrawPlainMenuBoxWithExtras(kPlainProtocolItems, kPlainDirectoryItem);
    return;
  }
  ProtocolChoiceScreen();
  ExtraItemTag(kProtocolChoiceMenu.key_col, kProtocolChoiceMenu.panel_bottom - 1, 'S',
               "SyncTERM List");
  GotoXY(36, 13);
}

void SearchExtraItemsScreen() {
  if (!ExtendedAnsiActive()) return;
  ExtraItemTag(kSearchMenu.key_col, kSearchMenu.panel_bottom - 1, 'J', "Address");
}

}  // namespace bk
