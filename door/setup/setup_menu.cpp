// The sysop's setup menu: colours, the extended-ANSI switch, the sysop level, the protocols
// and the settings of BoardKeep.ini.
#include "door/setup/setup_menu.h"

#include <string>
#include <string_view>

#include "door/base/text.h"
#include "door/data/color_scheme.h"
#include "door/runtime/environment.h"
#include "door/runtime/output.h"
#include "door/runtime/prompts.h"
#include "door/screens/color_roles.h"
#include "door/screens/plain_menu.h"
#include "door/screens/screens.h"
#include "door/setup/protocol_setup.h"
#include "door/setup/settings_setup.h"
#include "door/setup/setup_state.h"
#include "door/setup/sysop_level.h"

namespace bk {

// Runs the setup menu one key at a time: SetupPass draws the menu, looks the key up in
// kSetupActions, echoes it, runs its action and saves the colour scheme. Colour keys all lead to
// ChooseColor, which finds the role's row in kRoleQuestions and writes the answer through its
// member pointer into the global Colors. SetupQuit carries the end of the session from a pass back
// to the loop in SetupMenu.
const int16_t AccentTable[16] = {0, 9, 10, 11, 12, 13, 14, 8, 7, 1, 2, 3, 4, 5, 6, 4};

SetupState SetupRun;
// Another name for SetupRun.quit, so setting either one ends the menu.
bool& SetupQuit = SetupRun.quit;

namespace {

constexpr std::string_view kSetupKeys = "ABCDEFGHIJQ?";
constexpr int kActionPauseMs = 250;
constexpr int kMaxColor = 15;

// What a setup key does after its echo; no action for ? and Q.
struct SetupKey {
  char key;
  const char* echo;
  // A plain function pointer: the lambdas in the table convert to it only because they capture
  // nothing, so each role is written into its lambda.
  void (*action)();
};

// Every key in kSetupKeys needs a row here; one without would be accepted and then do nothing but
// redraw the menu.
constexpr SetupKey kSetupActions[] = {
    {'A', "Boxes\\Lines", [] { ChooseColor(ColorRole::BoxLine); }},
    {'B', "Desc Lines", [] { ChooseColor(ColorRole::Description); }},
    {'C', "Menu Desc", [] { ChooseColor(ColorRole::MenuDescription); }},
    {'D', "Prompts/Let", [] { ChooseColor(ColorRole::PromptLetter); }},
    {'E', "Desc Fields", [] { ChooseColor(ColorRole::DescriptionField); }},
    {'F', "User Input", [] { ChooseColor(ColorRole::UserInput); }},
    {'G', "Ext. Ansi", ToggleExtendedAnsi},
    {'H', "Setup SecLev", SetSysopLevel},
    {'I', "Setup Protos", ProtocolSetup},
    {'J', "Internet", InternetSettings},
    {'?', "Show Menu", nullptr},
    {'Q', "Quit", nullptr},
};

// J is missing on purpose from this list: it stands in kPlainSetupExtras and is drawn below the
// frame.
constexpr PlainMenuItem kPlainSetupItems[] = {
    {'A', "Boxes/Lines"},        {'B', "Description Lines"},  {'C', "Menu Descriptions"},
    {'D', "Prompt/Menu Letter"}, {'E', "Description Fields"}, {'F', "User Input"},
    {'G', "Toggle Ext. Ansi"},   {'H', "Setup SecLevel"},     {'I', "Setup Protocols"},
    {'?', "This Menu"},          {'Q', "Quit to Main"},
};
// The items past the original ones, under the menu's frame.
constexpr PlainMenuItem kPlainSetupExtras[] = {{'J', "Internet Settings"}};

// A role the sysop can colour: its field and the titles of its colour question.
struct RoleQuestion {
  ColorRole role;
  // Selects the member of ColorScheme to change, which lets one ChooseColor serve all the roles.
  int16_t ColorScheme::*field;
  std::string_view art_title;
  std::string_view plain_title;
};

constexpr RoleQuestion kRoleQuestions[] = {
    {ColorRole::BoxLine, &ColorScheme::BoxLineColor, "Box\\Line Color", "Box\\Line Color "},
    {ColorRole::Description, &ColorScheme::DescriptionColor, "Description Color",
     "Description Color "},
    {ColorRole::MenuDescription, &ColorScheme::MenuDescriptionColor, "Menu Description Color",
     "Menu Description Color "},
    {ColorRole::PromptLetter, &ColorScheme::PromptLetterColor, "Prompt/Menu Letters Color",
     "Prompt/Menu Letters Color "},
    {ColorRole::DescriptionField, &ColorScheme::DescriptionFieldColor, "Description Field Color",
     "Description Field Color "},
    {ColorRole::UserInput, &ColorScheme::UserInputColor, "User Input Color", "User Input Color "},
};

// One item of the plain colour chart: number, equals sign, colour name, separator to the next.
struct ChartItem {
  std::string_view number;
  std::string_view equals;
  std::string_view name;
  std::string_view separator;
};

struct ChartRow {
  void (*separator_color)();
  // Rows with fewer than six items leave the rest zero-initialised, and the empty number then
  // marks the end of the row.
  ChartItem items[6];
};

// Each row is 54 characters; the separators of the first row are in the accent colour.
const ChartRow kChartRows[] = {
    {UseAccentColor,
     {{"  1", "=", "Blue", ", "},
      {"2", "=", "Green", ", "},
      {"3", "=", "Cyan", ", "},
      {"4", "=", "Red", ", "},
      {"5", "=", "Magenta", ", "},
      {"6", "=", "Brown  ", ""}}},
    {UsePromptLetterColor,
     {{"   7", "=", "Gray", ", "},
      {"8", "=", "Dark Gray", ", "},
      {"9", "=", "Light Blue", ", "},
      {"10", "=", "Light Green  ", ""}}},
    {UsePromptLetterColor,
     {{"      11", "=", "Light Cyan", ", "},
      {"12", "=", "Light Red", ", "},
      {"13", "=", "Light Magenta   ", ""}}},
    {UsePromptLetterColor,
     {{"       14 ", "= ", "Yellow", ",  "},
      {"15 ", "= ", "White", ",  "},
      {"0 ", "= ", "NO CHANGE       ", ""}}},
};

constexpr int kChartIndent = 11;
// One blank after the left edge plus the 54 characters of a row. A changed colour name must keep
// that length, or the right edge moves out of line.
constexpr int kChartInner = 55;

std::string ChartEdge(char left, char right) {
  return std::string(kChartIndent, ' ') + left + std::string(kChartInner, '\xCD') + right;
}

void DrawPlainChart() {
  UseBoxLineColor();
  DoorWriteLn(ChartEdge('\xC9', '\xBB'));
  for (const ChartRow& row : kChartRows) {
    UseBoxLineColor();
    DoorWrite(std::string(kChartIndent, ' ') + "\xBA ");
    for (const ChartItem& item : row.items) {
      // The second row, for example, has four items, so the loop stops at the fifth slot.
      if (item.number.empty()) break;
      UsePromptLetterColor();
      DoorWrite(item.number);
      UseAccentColor();
      DoorWrite(item.equals);
      UseDescriptionFieldColor();
      DoorWrite(item.name);
      if (!item.separator.empty()) {
        // Set for each separator anew, because the item just written left the description-field
        // colour on.
        row.separator_color();
        DoorWrite(item.separator);
      }
    }
    UseBoxLineColor();
    DoorWriteLn("\xBA");
  }
  DoorWriteLn(ChartEdge('\xC8', '\xBC'));
}

void DrawPlainSetupMenu() {
  WriteVersionHeading();
  DoorNewLine();
  DoorNewLine();
  DrawPlainMenuBoxWithExtras(kPlainSetupItems, kPlainSetupExtras);
}

const RoleQuestion& QuestionFor(ColorRole role) {
  for (const RoleQuestion& q : kRoleQuestions) {
    if (q.role == role) return q;
  }
  // A role without a row falls back to the box-line question, so its answer would change
  // BoxLineColor.
  return kRoleQuestions[0];
}

void AskColor(const RoleQuestion& q) {
  if (ExtendedAnsiActive()) {
    SetBlackOnGray();
    // Centres the title on column 38: the 14 characters of "Box\Line Color" start at 38 - 7 = 31.
    GotoXY(38 - static_cast<int>(q.art_title.size()) / 2, 12);
    DoorWrite(q.art_title);
    GotoXY(24, 13);
    DoorWrite("What color");
    // Puts the cursor where the number is typed, past "What color", which ends at column 33.
    GotoXY(38, 13);
    return;
  }
  DoorNewLine();
  UseDescriptionFieldColor();
  DoorWriteLn(std::string(25, ' ') + std::string(q.plain_title));
  UsePromptLetterColor();
  DoorWrite(std::string(25, ' ') + "What color ");
  SetWhite();
  DoorWrite("\xAF\xAF ");
  UseUserInputColor();
}

}  // namespace

void SetupMenu() {
  // The flag is still true from the last Q; without the reset a second visit would end before its
  // first pass.
  SetupQuit = false;
  while (!SetupQuit) SetupPass();
}

void SetupPass() {
  ClearScreen();
  if (ExtendedAnsiActive()) {
    SetupMenuScreen();
    // Goes on the panel that SetupMenuScreen has just drawn, so the order matters.
    SetupExtraItemsScreen();
    GotoXY(36, 18);
    SetWhiteOnGray();
    GotoXY(36, 18);
  } else {
    DrawPlainSetupMenu();
    WritePlainWhichPrompt();
  }
  char key = GetChoice(kSetupKeys);
  for (const SetupKey& entry : kSetupActions) {
    if (entry.key != key) continue;
    EchoChoice(entry.echo);
    if (entry.action != nullptr) {
      entry.action();
      // Leaves the echo and any message of the action readable before the next pass clears the
      // screen.
      Delay(kActionPauseMs);
    }
    break;
  }
  // Only raises the flag; the pass still goes on to the save below.
  if (key == 'Q') SetupQuit = true;
  // Runs after every key, and it is what stores a colour picked in ChooseColor, which doesn't save
  // by itself.
  SaveColorScheme(Env.working_folder);
}

void ColorChart() {
  ClearScreen();
  if (ExtendedAnsiActive()) {
    ColorChartScreen();
  } else {
    DrawPlainChart();
  }
}

void ChooseColor(ColorRole role) {
  const RoleQuestion& q = QuestionFor(role);
  // Drawn once, before the loop, so a repeated question appears with the chart already in place.
  ColorChart();
  int16_t value = 0;
  do {
    AskColor(q);
    std::string entry;
    ReadDigits(entry, 2);
    value = TextToInt(entry);
  } while (value < 0 || value > kMaxColor);
  // 0 is the chart's "NO CHANGE" and leaves the field as it was, which also means black can't be
  // chosen here.
  if (value != 0) Colors.*q.field = value;
  if (role == ColorRole::PromptLetter) {
    int16_t letters = Colors.PromptLetterColor;
    // The accent follows the prompt letters: 4 gives 12, 12 gives 4, and 15 gives 4 as well. It is
    // worked out again even after a 0, from the colour that was kept, and the range test keeps a
    // stored value from indexing outside the 16 entries.
    if (letters >= 1 && letters <= kMaxColor) Colors.AccentColor = AccentTable[letters];
  }
}

void ToggleExtendedAnsi() {
  // Taken before the switch flips, so the message is laid out for the look still on screen.
  const bool art = ExtendedAnsiActive();
  if (art) {
    GotoXY(28, 18);
    // Blanks columns 28 to 58 of the prompt row and goes back to its start; the longer message has
    // 25 characters and fits.
    DoorWrite(std::string(31, ' '));
    GotoXY(28, 18);
  } else {
    DoorNewLine();
  }
  // Any value other than 0 counts as on and turns to 0.
  Colors.ExtendedAnsi = Colors.ExtendedAnsi != 0 ? 0 : 1;
  std::string message =
      Colors.ExtendedAnsi != 0 ? "Extended ANSi toggled ON" : "Extended ANSi toggled OFF";
  if (art) {
    DoorWrite(message);
  } else {
    DoorWriteLn(std::string(27, ' ') + message);
  }
  SaveColorScheme(Env.working_folder);
}

}  // namespace bk
