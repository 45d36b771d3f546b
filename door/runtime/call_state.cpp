// The one CallState of the run.
#include "door/runtime/call_state.h"

namespace bk {

CallState Call;

void ResetCallState() { Call = CallState{}; }

}  // namespace bk
