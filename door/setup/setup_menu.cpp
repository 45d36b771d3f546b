// PLACEHOLDER until the setup menu is built.
#include "door/setup/setup_menu.h"

namespace bk {

void SetupMenu() {}

}  // namespace bk
