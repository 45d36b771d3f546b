// The security level from which a caller counts as the sysop: shown and set from the setup menu.
#pragma once

namespace bk {

// The notice with the current level.
void ShowSysopLevel();
// Shows the level and asks for a new one (1 to 9998; 0 keeps it); the setup pass saves it.
void SetSysopLevel();

}  // namespace bk
