// The one CallState of the run.
#include "door/runtime/call_state.h"

#include "door/runtime/charset.h"

namespace bk {

void ResetCallState() {
  Call = CallState{};
  // The caller's character set belongs to the call too: the next one starts as cp437.
  CallerCharset = Charset::kCp437;
}

}  // namespace bk
