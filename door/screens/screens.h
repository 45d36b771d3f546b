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
void ColorChartScreen();
void ProtocolSetupScreen();
void ProtocolChoiceScreen();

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
