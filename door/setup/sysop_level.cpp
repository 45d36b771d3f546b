// The security level from which a caller counts as the sysop: shown and set from the setup menu.
#include "door/setup/sysop_level.h"

#include <string>

#include "door/base/text.h"
#include "door/data/color_scheme.h"
#include "door/runtime/output.h"
#include "door/runtime/prompts.h"
#include "door/screens/color_roles.h"
#include "door/screens/screens.h"

namespace bk {

namespace {

// The setup stores 1 to 9998; 0 stays the "not set yet" value of a fresh Color.Dat.
constexpr int16_t kMaxSysopLevel = 9998;
constexpr int kLevelEntryLength = 4;
static_assert(kLevelEntryLength <= kMaxText);

std::string NoticeEdge(char left, char right) {
  return CenterText(std::string(1, left) + std::string(35, '\xCD') + right);
}

void AskLevel() {
  if (ExtendedAnsiActive()) return;  // the entry is read where the box left the cursor
  DoorNewLine();
  UseDescriptionFieldColor();
  DoorWrite(std::string(25, ' ') + "What SecLevel ");
  SetWhite();
  DoorWrite("\xAF\xAF ");
  UseUserInputColor();
}

}  // namespace

void AskInSecLevelBox(std::string_view text) {
  SecLevelBox();
  GotoXY(38 - static_cast<int>(text.size()) / 2, 12);
  SetBlackOnGray();
  DoorWrite(text);
  GotoXY(38, 13);
}

void ShowSysopLevel() {
  const std::string text = "Current SecLevel is " + IntToText(Colors.SysopLevel);
  if (ExtendedAnsiActive()) {
    AskInSecLevelBox(text);
    return;
  }
  UseBoxLineColor();
  DoorWriteLn(NoticeEdge('\xC9', '\xBB'));
  UseMenuDescriptionColor();
  DoorWriteLn(CenterText(text));
  UseBoxLineColor();
  DoorWriteLn(NoticeEdge('\xC8', '\xBC'));
  DoorNewLine();
  DoorNewLine();
}

void SetSysopLevel() {
  ShowSysopLevel();
  int16_t level = 0;
  do {
    AskLevel();
    std::string entry;
    ReadDigits(entry, kLevelEntryLength);
    level = TextToInt(entry);
  } while (level < 0 || level > kMaxSysopLevel);
  if (level != 0) Colors.SysopLevel = level;
}

}  // namespace bk
