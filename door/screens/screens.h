// The art look: fixed full-screen drawings sent through the door's output, so the caller and the
// sysop see the same picture. A screen draws only the picture and leaves the cursor where its
// caller expects it; TitleScreen, ProtocolChoiceScreen, NoMatchesBox, NotYoursBox and
// EntryDeletedBox also draw the plain look themselves, choosing by ExtendedAnsiActive().
#pragma once

namespace bk {

// Menus.
void TitleScreen();
void MainMenuScreen(bool sysop_variant);
void SearchMenuScreen();
void SetupMenuScreen();
// The setup items past the original ones, on the setup menu's panel under its plate.
void SetupExtraItemsScreen();
constexpr int kSetupExtraRow = 21;
constexpr int kSetupExtraKeyCol = 30;
// The settings menu of BoardKeep.ini: the setup menu's layout, one item a setting; the caller
// writes each value right-aligned in columns kSettingsValueCol to kSettingsValueCol + 4 of the
// item's row (rows 6 on) and takes the key at column 36 of row 18.
void InternetSettingsScreen();
constexpr int kSettingsValueCol = 50;
constexpr int kSettingsFirstRow = 6;
void ColorChartScreen();
void ProtocolSetupScreen();
void ProtocolChoiceScreen();
// The protocol choice of the list download with its extra item: S for SyncTERM's dialing
// directory, under the item box in the plain look, on the panel under the plate in the art look.
void ProtocolChoiceWithDirectoryScreen();
// The search menu's item past the original ones (J, the address search), on the panel under its
// plate; the art look only (the plain menu lists it in its box).
void SearchExtraItemsScreen();

// Editors and prompt boxes.
void SearchPromptBox();
void WaitBox();
void SecLevelBox();
void ProtocolEditScreen();
void ArchiverEditScreen();

// Notices.
void NotAuthorizedBox();
void NoMatchesBox();
void NotYoursBox();
void EntryDeletedBox();

}  // namespace bk
