// The security level from which a caller counts as the sysop: shown and set from the setup menu.
#pragma once

#include <string_view>

namespace bk {

// The notice with the current level.
void ShowSysopLevel();
// The art look's number question: the sysop level's box with `text` centred on its middle row,
// the cursor left where the answer is typed.
void AskInSecLevelBox(std::string_view text);
// Shows the level and asks for a new one (1 to 9998; 0 keeps it); the setup pass saves it.
void SetSysopLevel();

}  // namespace bk
