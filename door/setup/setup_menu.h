// The sysop's setup menu: colours, the extended-ANSI switch, the sysop level, the protocols.
#pragma once

namespace bk {

void SetupMenu();

}  // namespace bk
