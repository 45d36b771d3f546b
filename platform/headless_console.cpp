// A console with no screen and no keyboard.
#include "platform/console.h"

namespace bk {
namespace {

class HeadlessConsole final : public Console {
 public:
  void Present(const Cells&) override {}
  // Stays false for good, so a loop waiting for a key here would not end.
  bool KeyWaiting() override { return false; }
  LocalKey ReadKey() override { return {}; }
  void Beep(int, int) override {}
  // poll skips a negative descriptor, so this one never wakes a wait it is part of.
  int InputFd() const override { return -1; }
  void Suspend() override {}
  void Resume() override {}
  bool Headless() const override { return true; }
  std::string TerminalPath() const override { return ""; }
};

}  // namespace

std::unique_ptr<Console> NewHeadlessConsole() { return std::make_unique<HeadlessConsole>(); }

}  // namespace bk
