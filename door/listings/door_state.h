// The door's state is the run's globals, each owned by its unit (the call, the local screen, the
// line, the colour scheme, the protocols, the listings, the card and the scan, the working
// program, the sysop flag, the setup's quit flag). Each unit resets its own; ResetDoorState puts
// all of them back at once, so a run, a test or a fuzz case starts from the same place.
#pragma once

namespace bk {

// Every piece of the run's state back to where a fresh process has it (the scheme in the plain
// look until Color.Dat is read). The platform in Env is left as installed.
void ResetDoorState();

}  // namespace bk
