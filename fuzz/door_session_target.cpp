// A whole door session on random keys: start-up from DOOR.SYS (or a local logon), the title, the
// main menu and everything it leads to (browse, add, edit, delete, search, the list download, the
// sysop's setup, chat and the shell on the sysop's keys). The first byte picks the call: bit 0 the
// caller is the sysop, bit 1 the caller has ANSI, bit 2 the art look, bit 3 a local logon. Every
// session must end with exit code 0 and leave whole data files.
#include "door/app/main_menu.h"
#include "door/runtime/door_startup.h"
#include "fuzz/door_world.h"
#include "fuzz/fuzz_targets.h"

namespace bk::fuzz {

int DoorSessionTarget(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t call = data[0];
  const bool sysop = call & 1, ansi = call & 2, art = call & 4, local = call & 8;
  std::string keys(reinterpret_cast<const char*>(data + 1), size - 1);
  if (local) keys = "Fuzz Sysop\r" + keys;  // the local logon's name

  DoorWorld world(keys, local);
  world.WriteDataFiles(sysop ? 50 : 0, art);
  world.WriteDoorSys(sysop ? 50 : 10, ansi);
  if (local) {
    SetCommandLine({"door.cfg", "/L"});
  } else {
    SetCommandLine({"door.cfg"});
  }
  FUZZ_CHECK(world.Run(RunDoor) == 0);
  world.ShowWhenAsked();
  world.CheckDataFiles();
  return 0;
}

}  // namespace bk::fuzz
