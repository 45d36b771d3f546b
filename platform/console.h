// The sysop's screen and keyboard: what the PC's text memory, BIOS keyboard and speaker were.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/cells.h"

namespace bk {

// A key as the PC BIOS gives it: a character, or ch 0 and the scan code of an extended key.
struct LocalKey {
  uint8_t ch = 0;
  uint8_t scan = 0;
};

// Scan codes of the extended keys the door acts on.
constexpr uint8_t kScanAltD = 32;
constexpr uint8_t kScanF6 = 64;
constexpr uint8_t kScanF7 = 65;
constexpr uint8_t kScanF9 = 67;
constexpr uint8_t kScanF10 = 68;
constexpr uint8_t kScanHome = 71;

class Console {
 public:
  virtual ~Console() = default;

  // Shows the cells that changed since the last call, and the cursor. Cheap when nothing changed;
  // the door calls it whenever it waits, never once per byte.
  virtual void Present(const Cells& screen) = 0;

  // True when a key is waiting. Never blocks.
  virtual bool KeyWaiting() = 0;
  // The next key; blocks until there is one. Terminal escape sequences of the function keys come
  // back decoded to their scan codes.
  virtual LocalKey ReadKey() = 0;

  // A tone on the local speaker (the terminal's bell).
  virtual void Beep(int hz, int ms) = 0;

  // The descriptor to poll for keys, or -1 (headless or fake).
  virtual int InputFd() const = 0;

  // Hands the terminal to a child program (shell, local transfer) and takes it back afterwards;
  // Resume repaints everything at the next Present.
  virtual void Suspend() = 0;
  virtual void Resume() = 0;

  // True when nothing is drawn anywhere (no terminal for the sysop).
  virtual bool Headless() const = 0;

  // The terminal device the console draws on ("" when headless); a child program run locally
  // uses it as its standard input and output.
  virtual std::string TerminalPath() const = 0;
};

// A console on the terminal at `tty_path` ("" means the controlling terminal, /dev/tty), drawn
// with ncursesw. Returns nullptr when the terminal cannot be opened.
std::unique_ptr<Console> NewTerminalConsole(const std::string& tty_path);
// A console with no screen and no keyboard: the cells are kept and nothing is drawn.
std::unique_ptr<Console> NewHeadlessConsole();

}  // namespace bk
