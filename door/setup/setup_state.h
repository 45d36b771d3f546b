// The setup's part of the run's state, in one record. The units reach the members through the
// names they have always used (`SetupQuit`), which are references into the one `SetupRun`. A new
// piece of the setup's run state is a new member here with its initial value, never a global of
// its own: a new session then starts it afresh with everything else (see
// door/app/door_state.h).
#pragma once

namespace bk {

struct SetupState {
  bool quit = false;  // Q was pressed in a pass of the setup menu

  bool operator==(const SetupState&) const = default;
};

// The setup's state of the current run. Only a new session constructs it afresh.
extern SetupState SetupRun;

}  // namespace bk
