// The door's main program: start-up in its fixed order, the title, the main menu loop, the exit
// banner.
#pragma once

namespace bk {

// True when the caller counts as the sysop; decided once at start-up (a member of the run's
// ListingsState, false until then).
extern bool& IsSysop;

void RunDoor();
// The three lines on the local screen only: port, locked rate, listings in the database.
void WriteLocalStatusLines();
void DrawMainMenu();
void MainMenuLoop();

}  // namespace bk
