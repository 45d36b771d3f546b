// The hang-up and termination signals a BBS sends a door whose caller has gone (SIGHUP, SIGTERM),
// caught so that the door ends the call the way it ends one on a lost carrier, shutdown included,
// instead of dying on the spot.
#pragma once

namespace bk {

// Installs the handlers. A caught signal interrupts the wait it arrives in, and from then on
// every line reports no carrier.
void CatchHangupSignals();
// True once SIGHUP or SIGTERM has arrived since the handlers were installed.
bool HangupSignalled();
// Puts the default actions back and forgets an earlier signal (tests).
void ResetHangupSignals();

}  // namespace bk
