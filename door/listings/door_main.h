// The door process: installs the real platform (console, clock, programs, the caller's line) and
// runs the door, returning its exit code.
#pragma once

namespace bk {

int DoorMain(int argc, char** argv);

}  // namespace bk
