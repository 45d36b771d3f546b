#include "door/runtime/runtime_state.h"

namespace bk {

RuntimeState Runtime;

// The names the units use, bound once to the members: a session constructed afresh in the same
// place keeps them valid.
CallState& Call = Runtime.call;
Charset& CallerCharset = Runtime.caller_charset;
Cells& LocalScreen = Runtime.local_screen;

}  // namespace bk
