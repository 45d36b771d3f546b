// The door's main program: start-up in its fixed order, the title, the main menu loop, the exit
// banner.
#include "door/app/main_menu.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "door/app/door_state.h"
#include "door/base/ending.h"
#include "door/base/text.h"
#include "door/data/color_scheme.h"
#include "door/data/listing_db.h"
#include "door/data/protocol_table.h"
#include "door/data/settings.h"
#include "door/listings/add_listing.h"
#include "door/listings/edit_delete.h"
#include "door/listings/leftovers.h"
#include "door/listings/list_download.h"
#include "door/listings/listing_card.h"
#include "door/listings/listings_state.h"
#include "door/listings/search.h"
#include "door/runtime/call_state.h"
#include "door/runtime/charset.h"
#include "door/runtime/door_log.h"
#include "door/runtime/door_startup.h"
#include "door/runtime/environment.h"
#include "door/runtime/input.h"
#include "door/runtime/local_screen.h"
#include "door/runtime/output.h"
#include "door/runtime/prompts.h"
#include "door/screens/color_roles.h"
#include "door/screens/plain_menu.h"
#include "door/screens/screens.h"
#include "door/setup/setup_menu.h"
#include "generated/version.h"

namespace bk {

namespace {

// Every caller has half an hour in the door, whatever the BBS granted.
constexpr int16_t kDoorMinutes = 30;

constexpr std::string_view kSysopKeys = "ABDELMQSX?Z";
constexpr std::string_view kCallerKeys = "ABCDELMQSX?";

// A main-menu key: its echo and its feature; no echo means the menu is drawn again at once.
struct MenuKey {
  char key;
  const char* echo;
  void (*action)();
};

void RunSetup() { SetupMenu(); }

constexpr MenuKey kMenuKeys[] = {
    {'A', "Add a BBS", AddListing},
    {'B', "Display List", BrowseListings},
    {'D', "Delete a BBS", DeleteListing},
    {'E', "Edit a BBS", EditListing},
    {'S', "Search for a BBS", SearchListings},
    {'X', "Download List", DownloadList},
    {'?', "Show Menu", nullptr},
    {'Z', "Setup", RunSetup},
};

// An item of the plain menu box.
struct MenuItem {
  char key;
  const char* text;
  bool sysop_only;
};

constexpr MenuItem kPlainItems[] = {
    {'A', "Add a BBS", false},        {'B', "Display BBS List", false},
    {'D', "Delete a BBS", false},     {'E', "Edit a BBS", false},
    {'S', "Search for a BBS", false}, {'X', "Download BBSList", false},
    {'?', "This Menu", false},        {'Z', "Setup", true},
    {'Q', "Quit to BBS", false},
};

void DrawPlainMenu() {
  DoorNewLine();
  DoorNewLine();
  std::vector<PlainMenuItem> items;
  for (const MenuItem& item : kPlainItems) {
    if (!item.sysop_only || IsSysop) items.push_back({item.key, item.text});
  }
  DrawPlainMenuBox(items);
}

void WriteMenuPrompt() {
  if (ExtendedAnsiActive()) {
    SetWhiteOnGray();
    return;
  }
  WritePlainWhichPrompt();
}

void ShowTitle() {
  TitleScreen();
  if (ExtendedAnsiActive()) {
    GotoXY(43, 13);
    SetWhiteOnGray();
    DoorWrite(std::string("v") + kVersion);
    for (int i = 0; i < 6; ++i) DoorNewLine();
    GotoXY(34, 21);
  } else {
    DoorNewLine();
    SetWhite();
    DoorWriteLn(CenterText(std::string("v ") + kVersion));
    RepeatChar(' ', 32);
  }
  PausePrompt();
}

void ShowExitBanner() {
  DoorNewLine();
  DoorNewLine();
  if (Call.AnsiEnabled) GotoXY(1, 23);
  SetCyan();
  DoorWriteLn(std::string("BoardKeep v") + kVersion);
  SetCyan();
  DoorWrite("Compiled ");
  SetWhite();
  DoorWrite(": ");
  SetLightCyan();
  DoorWriteLn("09/10/93");
}

// Runs one accepted key; false when it was Quit.
bool ActOnKey(char key) {
  if (key == 'Q') {
    EchoChoice("Quit");
    return false;
  }
  for (const MenuKey& entry : kMenuKeys) {
    if (entry.key != key) continue;
    EchoChoice(entry.echo);
    if (entry.action != nullptr) entry.action();
    break;
  }
  return true;
}

}  // namespace

void WriteLocalStatusLines() {
  SetLightGray();
  const struct {
    const char* label;
    int32_t value;
  } lines[] = {
      {"Comport                   : ", Call.ComPort},
      {"Locked Port Rate          : ", Call.LockedRate},
      {"Total Systems in DataBase : ", ListingCount},
  };
  for (const auto& line : lines) {
    LocalWriteText(std::string(line.label) + IntToText(line.value) + "\r\n");
  }
}

void DrawMainMenu() {
  SetWhite();
  ClearScreen();
  WriteVersionHeading();
  if (ExtendedAnsiActive()) {
    MainMenuScreen(IsSysop);
    GotoXY(36, 17);
  } else {
    DrawPlainMenu();
  }
}

void MainMenuLoop() {
  for (;;) {
    DrawMainMenu();
    WriteMenuPrompt();
    char key = GetChoice(IsSysop ? kSysopKeys : kCallerKeys);
    if (!ActOnKey(key)) return;
  }
}

void RunDoor() {
  StartDoorSession();  // a run starts from nothing an earlier one left
  DoorStartup();
  CountListings(Env.working_folder);
  EnsureListingDatabase(Env.working_folder);
  CleanAfterDeadNodes();
  LoadColorScheme(Env.working_folder);
  LoadProtocolTable(Env.working_folder);
  LoadDoorSettings(Env.working_folder);
  // The door's own allowance, cut to what the BBS has left the caller; under a minute left ends
  // the call before it starts.
  Call.TimeLimit = std::min(kDoorMinutes, Call.TimeLimit);
  EndIfTimeIsUp();
  // A sysop level of 0 has never been set: only the sysop at the console counts, so that no
  // caller of a fresh install reaches the setup (which decides the programs the door runs).
  IsSysop = Colors.SysopLevel == 0 ? !RemoteMode() : Call.SecurityLevel >= Colors.SysopLevel;
  WriteLocalStatusLines();
  ChooseCallerCharset();
  ShowTitle();
  MainMenuLoop();
  ShowExitBanner();
  NoteCallEnding("quit");
  EndProgram(0);
}

}  // namespace bk
