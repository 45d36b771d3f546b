// The setup's screen for BoardKeep.ini, in both looks: the setup menu's layout with one item a
// setting and its value beside it.
#include "door/setup/settings_setup.h"

#include <cassert>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "door/base/text.h"
#include "door/data/color_scheme.h"
#include "door/data/settings.h"
#include "door/runtime/environment.h"
#include "door/runtime/output.h"
#include "door/runtime/prompts.h"
#include "door/screens/color_roles.h"
#include "door/screens/plain_menu.h"
#include "door/screens/screens.h"
#include "door/setup/sysop_level.h"

namespace bk {
namespace {

// Shows the settings with their values and changes one per key, looping until Q. The key's offset
// from 'A' is the index that ties everything together: it picks the entry of SettingFields(), the
// label in kSettingItems and the screen row. ChangeSetting edits a copy of the settings and hands
// it to SaveDoorSettings, and each pass draws from a fresh call of Settings().
constexpr std::string_view kSettingsKeys = "ABCDEFGHIQ?";
constexpr int kActionPauseMs = 250;
// The longest label has 15 characters, so 16 leaves a blank before the value. With kValueWidth
// that makes 21, within the 22 text columns of the standard menu frame; anything wider would be
// cut by DrawItem.
constexpr size_t kLabelWidth = 16;
constexpr size_t kValueWidth = 5;  // the longest value, 32767

// The label of each setting, in the order of SettingFields (keys A on); the echo of its key too.
struct SettingItem {
  const char* label;
};
constexpr SettingItem kSettingItems[] = {
    {"Internet Rows"}, {"Checks at Once"},  {"Check Timeout"},
    {"Check Private"}, {"Hide Down Days"},  {"Board Visits"},
    {"Visit Only Up"}, {"Visit Min Level"}, {"Visit Private"},
};

std::string ValueText(const DoorSettings& settings, const SettingField& field) {
  // A field is either a switch or a number: a null flag member means that number is the one to
  // read.
  if (field.flag != nullptr) return settings.*field.flag ? "ON" : "OFF";
  return IntToText(settings.*field.number);
}

std::string RightAligned(const std::string& text, size_t width) {
  // "ON" at width 5 gets three blanks in front; a text that is already too wide is returned whole,
  // not cut.
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

void DrawPlainSettingsMenu(const DoorSettings& settings) {
  const std::span<const SettingField> fields = SettingFields();
  std::vector<std::string> texts;
  for (size_t i = 0; i < fields.size(); ++i) {
    std::string label = kSettingItems[i].label;
    label.resize(kLabelWidth, ' ');
    texts.push_back(label + RightAligned(ValueText(settings, fields[i]), kValueWidth));
  }
  std::vector<PlainMenuItem> items;
  // A second loop, because PlainMenuItem only views its text. Taking views while texts still grows
  // could leave them dangling when the vector moves its strings; texts must also outlive the
  // drawing below.
  for (size_t i = 0; i < texts.size(); ++i) {
    items.push_back({static_cast<char>('A' + i), texts[i]});
  }
  items.push_back({'?', "This Menu"});
  items.push_back({'Q', "Quit to Setup"});
  DoorWrite(std::string(16, ' '));
  SetMagenta();
  DoorWrite("BoardKeep ");
  SetLightMagenta();
  DoorWrite("Internet Settings");
  DoorNewLine();
  DoorNewLine();
  DoorNewLine();
  DrawPlainMenuBox(items);
}

void WriteArtValues(const DoorSettings& settings) {
  const std::span<const SettingField> fields = SettingFields();
  SetBlackOnGray();
  for (size_t i = 0; i < fields.size(); ++i) {
    GotoXY(kSettingsValueCol, kSettingsFirstRow + static_cast<int>(i));
    DoorWrite(RightAligned(ValueText(settings, fields[i]), kValueWidth));
  }
}

void DrawSettingsMenu(const DoorSettings& settings) {
  ClearScreen();
  if (ExtendedAnsiActive()) {
    InternetSettingsScreen();
    WriteArtValues(settings);
    SetWhiteOnGray();
    GotoXY(36, 18);
    return;
  }
  DrawPlainSettingsMenu(settings);
  WritePlainWhichPrompt();
}

// The question for a number: its label, range and value, in the look of the sysop level's.
void AskNumber(const SettingItem& item, const SettingField& field, int value) {
  const std::string range = "(" + IntToText(field.low) + "-" + IntToText(field.high) + ")";
  if (ExtendedAnsiActive()) {
    AskInSecLevelBox(std::string(item.label) + " is " + IntToText(value) + " " + range);
    return;
  }
  DoorNewLine();
  UseDescriptionFieldColor();
  // The plain question leaves out the current value, which the menu already lists.
  DoorWrite(std::string(25, ' ') + item.label + " " + range + " ");
  SetWhite();
  DoorWrite("\xAF\xAF ");
  UseUserInputColor();
}

// Asks until the entry is empty (the value stays) or within the range.
int ReadRangedNumber(const SettingItem& item, const SettingField& field, int value) {
  // Limits typing to as many digits as the upper limit has. That alone isn't enough: a limit of
  // 32767 allows five digits, so 99999 can be typed and is turned down by the range check, which
  // asks again.
  const int digits = static_cast<int>(IntToText(field.high).size());
  for (;;) {
    AskNumber(item, field, value);
    std::string entry;
    ReadDigits(entry, digits);
    if (entry.empty()) return value;
    const std::optional<int32_t> n = ParseWholeNumber(entry);
    if (n && *n >= field.low && *n <= field.high) return *n;
  }
}

void ChangeSetting(size_t index) {
  const SettingField& field = SettingFields()[index];
  // A copy, so that the comparison below can tell whether anything changed.
  DoorSettings settings = Settings();
  if (field.flag != nullptr) {
    settings.*field.flag = !(settings.*field.flag);
  } else {
    settings.*field.number = ReadRangedNumber(kSettingItems[index], field, settings.*field.number);
  }
  // An empty entry or the same number again skips the file write.
  if (settings == Settings()) return;
  if (!SaveDoorSettings(Env.working_folder, settings)) {
    DoorNewLine();
    UseDescriptionFieldColor();
    DoorWriteLn(CenterText(std::string(kSettingsFileName) + " could not be saved"));
  }
}

}  // namespace

void InternetSettings() {
  // Only the counts are compared, here nine labels and nine letters plus Q and '?'. The order of
  // kSettingItems must be kept in step with SettingFields() by hand.
  assert(SettingFields().size() == std::size(kSettingItems));
  assert(SettingFields().size() + 2 == kSettingsKeys.size());
  for (;;) {
    DrawSettingsMenu(Settings());
    const char key = GetChoice(kSettingsKeys);
    if (key == 'Q') {
      EchoChoice("Quit");
      return;
    }
    if (key == '?') {
      EchoChoice("Show Menu");
      continue;
    }
    // Q and '?' are dealt with above, so a letter is left: 'C' gives 2, "Check Timeout".
    const size_t index = static_cast<size_t>(key - 'A');
    EchoChoice(kSettingItems[index].label);
    ChangeSetting(index);
    // Keeps the echo or a save message on screen briefly before the next pass clears it.
    Delay(kActionPauseMs);
  }
}

}  // namespace bk
