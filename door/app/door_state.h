// The door session: all of the run's state, one record a layer, each with the initial value of
// every member written where the member is declared:
//   RuntimeState  `Runtime`  (door/runtime/runtime_state.h): the call, the caller's character
//                 set, the line driver, the local screen, the key input's held bytes, the log's
//                 notes of the call;
//   RecordState   `Records`  (door/data/record_state.h): the colour scheme, the protocols, the
//                 listing count and current listing, the settings;
//   ListingsState `Listings` (door/listings/listings_state.h): the sysop flag, the cards shown,
//                 the add and its claim, the scans' buffers, the listing chosen to edit;
//   SetupState    `SetupRun` (door/setup/setup_state.h): the setup's quit flag.
// The names the code uses (`Call`, `CurrentListing`, `IsSysop`, ...) are references into them.
//
// StartDoorSession, run at the start of every run (RunDoor), of every in-process test
// (DoorTest) and of every fuzz case, constructs all four afresh in place: there is no list of
// members to reset, so a new member cannot be missed. A new piece of the run's state therefore
// belongs in its layer's record, never in a global of its own.
//
// Not in the session: the platform as installed in `Env`, the command line the process was
// started with, and the ending's registered shutdown, which the ending keeps (it is shared with
// the tools) and the session's start clears.
#pragma once

namespace bk {

// Lets go of what the run before holds, as its own end would (the line flushed and closed, once;
// the add's claim closed), then constructs every layer's state afresh.
void StartDoorSession();

}  // namespace bk
