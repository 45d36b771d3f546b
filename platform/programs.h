// Running an outside program and waiting for it: no shell, no interpretation of the arguments.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace bk {

class Programs {
 public:
  virtual ~Programs() = default;

  // Runs the program file `path` (a Linux path, already resolved, taken from the door's own
  // working directory) with `args` (argv[1..]) and waits for it to end. The child starts in
  // `folder`, the door's own working directory when it is "": only the child changes its
  // directory, never the door. The child's standard input and output (and error) are
  // `stdio_fd`, or the door's own when it is -1. Returns the exit status, or -1 when it could not
  // be started (its folder unreachable included).
  virtual int Run(const std::string& path, const std::vector<std::string>& args, int stdio_fd,
                  const std::string& folder) = 0;
  // The same, the child starting in the door's own working directory.
  int Run(const std::string& path, const std::vector<std::string>& args, int stdio_fd) {
    return Run(path, args, stdio_fd, "");
  }
};

std::unique_ptr<Programs> NewPosixPrograms();

}  // namespace bk
