// The platform the door runs on, and the door's two waits. The sysop's console is drawn only
// here, whenever the door waits, never once per byte written.
#include "door/runtime/environment.h"

#include "door/runtime/call_state.h"
#include "door/runtime/input.h"
#include "door/runtime/local_screen.h"
#include "door/runtime/serial_port.h"

namespace bk {

DoorEnvironment Env;

namespace {

void PresentScreen() {
  if (Env.console != nullptr) Env.console->Present(LocalScreen);
}

}  // namespace

void IdleWait(int ms) {
  FlushOutput();
  PresentScreen();
  PollReceive();
  // A received byte ends the wait only where the door reads the line (remote mode); otherwise
  // it would end every wait at once.
  if (LocalKeyWaiting() || (RemoteMode() && ReceiveReady())) return;
  if (Env.clock == nullptr) return;
  int console_fd = Env.console != nullptr ? Env.console->InputFd() : -1;
  Env.clock->WaitForInput({console_fd, LineInputFd()}, ms);
  PollReceive();
}

void Delay(int ms) {
  FlushOutput();
  PresentScreen();
  PollReceive();
  if (Env.clock != nullptr) Env.clock->Delay(ms);
}

int32_t TimeOfDay() { return Env.clock != nullptr ? Env.clock->SecondsSinceMidnight() : 0; }

}  // namespace bk
