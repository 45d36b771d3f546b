// SIGHUP and SIGTERM as a lost carrier: the handler only sets a flag, which the lines read.
#include "platform/hangup_signals.h"

#include <signal.h>

namespace bk {
namespace {

volatile sig_atomic_t hangup_signalled = 0;

void NoteHangup(int) { hangup_signalled = 1; }

constexpr int kHangupSignals[] = {SIGHUP, SIGTERM};

}  // namespace

void CatchHangupSignals() {
  struct sigaction action {};
  action.sa_handler = NoteHangup;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: the wait the signal arrives in returns at once
  for (int sig : kHangupSignals) sigaction(sig, &action, nullptr);
}

bool HangupSignalled() { return hangup_signalled != 0; }

void ResetHangupSignals() {
  for (int sig : kHangupSignals) signal(sig, SIG_DFL);
  hangup_signalled = 0;
}

}  // namespace bk
