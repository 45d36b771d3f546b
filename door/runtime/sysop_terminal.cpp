#include "door/runtime/sysop_terminal.h"

#include <fcntl.h>
#include <unistd.h>

#include "door/runtime/environment.h"
#include "platform/unique_fd.h"

namespace bk {
namespace {

// The console handed to a child for the guard's life: taken back when the run is over, and when
// the program ends during it as the stack unwinds, so that the shutdown draws on it.
class SuspendedConsole {
 public:
  explicit SuspendedConsole(Console* console) : console_(console) { console_->Suspend(); }
  ~SuspendedConsole() { console_->Resume(); }
  SuspendedConsole(const SuspendedConsole&) = delete;
  SuspendedConsole& operator=(const SuspendedConsole&) = delete;

 private:
  Console* console_;
};

}  // namespace

int RunOnSysopTerminal(const std::string& program, const std::vector<std::string>& args,
                       std::string_view note, const std::string& folder) {
  if (Env.programs == nullptr) return -1;
  Console* console = Env.console;
  if (console == nullptr || console->Headless()) {
    return Env.programs->Run(program, args, -1, folder);
  }
  const SuspendedConsole suspended(console);
  // The console's terminal, opened for the child and closed once the run is over.
  const std::string path = console->TerminalPath();
  const UniqueFd terminal(path.empty() ? -1 : open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (terminal.Valid() && !note.empty()) {
    [[maybe_unused]] ssize_t ignored = write(terminal.Get(), note.data(), note.size());
  }
  return Env.programs->Run(program, args, terminal.Get(), folder);
}

}  // namespace bk
