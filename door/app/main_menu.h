// The door's main program: start-up in its fixed order, the title, the main menu loop, the exit
// banner.
#pragma once

namespace bk {

void RunDoor();
// The three lines on the local screen only: port, locked rate, listings in the database.
void WriteLocalStatusLines();
void DrawMainMenu();
void MainMenuLoop();

}  // namespace bk
