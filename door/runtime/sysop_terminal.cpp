#include "door/runtime/sysop_terminal.h"

#include <fcntl.h>
#include <unistd.h>

#include "door/runtime/ending.h"
#include "door/runtime/environment.h"

namespace bk {
namespace {

// The console's terminal opened for a child program, closed once the run is over.
class ChildTerminal {
 public:
  explicit ChildTerminal(const std::string& path)
      : fd_(path.empty() ? -1 : open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {}
  ~ChildTerminal() {
    if (fd_ >= 0) close(fd_);
  }
  ChildTerminal(const ChildTerminal&) = delete;
  ChildTerminal& operator=(const ChildTerminal&) = delete;

  int Fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

int RunOnSysopTerminal(const std::string& program, const std::vector<std::string>& args,
                       std::string_view note, const std::string& folder) {
  if (Env.programs == nullptr) return -1;
  Console* console = Env.console;
  if (console == nullptr || console->Headless()) {
    return Env.programs->Run(program, args, -1, folder);
  }
  console->Suspend();
  const ScopedUndo resume([console] { console->Resume(); });
  const ChildTerminal terminal(console->TerminalPath());
  if (terminal.Fd() >= 0 && !note.empty()) {
    [[maybe_unused]] ssize_t ignored = write(terminal.Fd(), note.data(), note.size());
  }
  return Env.programs->Run(program, args, terminal.Fd(), folder);
}

}  // namespace bk
