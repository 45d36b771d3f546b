#include "door/listings/door_state.h"

#include "door/data/color_scheme.h"
#include "door/data/listing_db.h"
#include "door/data/protocol_table.h"
#include "door/data/services_store.h"
#include "door/data/settings.h"
#include "door/listings/listing_card.h"
#include "door/listings/main_menu.h"
#include "door/runtime/call_state.h"
#include "door/runtime/door_log.h"
#include "door/runtime/ending.h"
#include "door/runtime/input.h"
#include "door/runtime/local_screen.h"
#include "door/runtime/serial_port.h"
#include "door/setup/setup_menu.h"

namespace bk {

void ResetDoorState() {
  // The runtime: no shutdown registered, no line (its buffers go with it), a fresh call and
  // caller's character set, no key byte held back, a blank local screen.
  RegisterShutdown(nullptr);
  ClosePort();
  ResetCallState();
  ResetDoorLog();
  ResetKeyInput();
  ResetLocalScreen();
  // The records of the run, before any data file is read.
  UnloadColorScheme();
  ResetProtocolTable();
  ResetListingState();
  ResetDoorSettings();
  ResetServicesStore();
  // The listings and the setup.
  ResetCardState();
  ResetSysop();
  ResetSetupMenu();
}

}  // namespace bk
