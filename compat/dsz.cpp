// Stand-in for DSZ: takes the command lines the door builds ("port 1 sz -r ADS\NEWS.ZIP") and runs
// the lrzsz program of the same name on its own standard input and output, the caller's line. A
// received file lands under exactly the name given, in the folder given.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "compat/dos_names.h"

namespace {

using bk::compat::SameIgnoringCase;
namespace fs = std::filesystem;

struct Command {
  const char* name;  // the DSZ command, and the lrzsz program that does it
  bool send;
  bool names_file;    // the receiver is told the file name (XModem carries none)
  bool ends_at_zfin;  // a ZModem receive, ended by the sender's ZFIN
};
constexpr Command kCommands[] = {
    {"sz", true, false, false}, {"sb", true, false, false},  {"sx", true, false, false},
    {"rz", false, false, true}, {"rb", false, false, false}, {"rx", false, true, false},
};

// A DSZ option letter and what lrzsz is given for it when sending and when receiving (nullptr:
// nothing). A receive starts in an empty folder, so there is nothing to resume or append to;
// lrzsz answers a YModem-G receiver by itself and has no YModem-G receive, so -g adds nothing.
struct Option {
  char letter;
  const char* send;
  const char* receive;
};
constexpr Option kOptions[] = {
    {'a', "-a", "-a"},    {'b', "-b", "-b"},    {'e', "-e", "-e"},
    {'y', "-y", "-y"},    {'k', "-k", nullptr}, {'r', "-r", nullptr},
    {'n', "-n", nullptr}, {'+', "-+", nullptr}, {'g', nullptr, nullptr},
};

// The cancel sequence of the X/Y/ZModem programs: a waiting peer gives up at once.
constexpr std::string_view kCancel = "\x18\x18\x18\x18\x18\x18\x18\x18\x18\x18\b\b\b\b\b\b\b\b\b\b";

// Diagnostics go to standard error only when that is not the caller's line.
void Complain(const std::string& text) {
  if (bk::compat::ErrorsGoToTheLine()) return;
  std::fprintf(stderr, "dsz: %s\n", text.c_str());
}

void CancelPeer() { [[maybe_unused]] ssize_t ignored = write(1, kCancel.data(), kCancel.size()); }

// The line in the state a binary transfer needs: raw, 8 bits, and no XON/XOFF taken out of the
// data; its speed, carrier and hardware flow control stay as the door left them. Restored on
// leaving, without discarding anything still on its way.
class RawLine {
 public:
  RawLine() : tty_(tcgetattr(0, &saved_) == 0) {
    if (!tty_) return;
    termios raw = saved_;
    cfmakeraw(&raw);
    raw.c_iflag &= ~(IXON | IXOFF | IXANY);
    raw.c_cflag |= saved_.c_cflag & (CRTSCTS | CLOCAL);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(0, TCSADRAIN, &raw);
  }
  ~RawLine() {
    if (tty_) tcsetattr(0, TCSADRAIN, &saved_);
  }
  RawLine(const RawLine&) = delete;
  RawLine& operator=(const RawLine&) = delete;

 private:
  termios saved_{};
  bool tty_;
};

// A ZModem receiver's ZFIN header, the answer to the sender's ZFIN that ends a session: ZPAD,
// ZDLE, 'B' (hex) and the frame type 08 in hex.
constexpr std::string_view kZfinHeader =
    "*\x18"
    "B08";
// What a ZModem sender writes last, after the receiver's ZFIN.
constexpr std::string_view kOverAndOut = "OO";

// Watches what rz sends for its answer to the sender's ZFIN. rz writes that answer only once the
// sender has ended the session, after every file was acknowledged at its end and closed; it then
// waits for the sender's "OO" (three tries of 10 s each) and ends. A sender that is lrzsz's sz on a
// tty often loses its "OO": it flushes its line as it leaves, before the bytes are read. So at each
// answer the stand-in gives rz the "OO" itself, and rz ends at once, with its own exit status.
class FinishWatch {
 public:
  // Takes the next bytes rz sent; true when they complete a ZFIN answer.
  bool Answered(std::string_view sent) {
    window_.append(sent);
    const bool found = window_.find(kZfinHeader) != std::string::npos;
    if (found) {
      window_.clear();
    } else if (window_.size() >= kZfinHeader.size()) {
      window_.erase(0, window_.size() - (kZfinHeader.size() - 1));
    }
    return found;
  }

 private:
  std::string window_;  // the last bytes seen, short of a whole header
};

// Writes all of `data` to `fd`, waiting while the descriptor is full; false when it fails.
bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = write(fd, data.data(), data.size());
    if (n > 0) {
      data.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      pollfd out = {fd, POLLOUT, 0};
      poll(&out, 1, -1);
    } else if (n < 0 && errno != EINTR) {
      return false;
    }
  }
  return true;
}

// Runs the lrzsz program in folder `dir` ("" for this one) with the line as its output and a
// pipe fed from the line as its input, and waits for it. lrzsz flushes its input descriptor when
// it starts and when it leaves: on a pty that flush would also throw away its last bytes before
// the caller has read them (the final "OO", an acknowledgement), and at the start what the
// caller sent first. Given a pipe, its flushes touch nothing. With `end_at_zfin` (a ZModem
// receive) the program's output also comes through a pipe, relayed to the line, so that the
// stand-in sees its answer to the sender's ZFIN (FinishWatch). No shell: execv. Returns the exit
// status, 127 when the program could not be started, 128 + n for signal n.
int RunOnTheLine(const std::string& program, const std::vector<std::string>& args,
                 const std::string& dir, bool end_at_zfin) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const bool quiet_errors = bk::compat::ErrorsGoToTheLine();
  int input[2];
  if (pipe2(input, O_CLOEXEC) != 0) return 127;
  int output[2] = {-1, -1};
  if (end_at_zfin && pipe2(output, O_CLOEXEC) != 0) {
    close(input[0]);
    close(input[1]);
    return 127;
  }
  RawLine raw;
  const pid_t pid = fork();
  if (pid < 0) return 127;
  if (pid == 0) {
    signal(SIGPIPE, SIG_DFL);
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
    if (dup2(input[0], 0) < 0) _exit(127);
    if (output[1] >= 0 && dup2(output[1], 1) < 0) _exit(127);
    if (quiet_errors) {
      const int null_fd = open("/dev/null", O_WRONLY);
      if (null_fd >= 0) dup2(null_fd, 2);
    }
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(input[0]);
  fcntl(input[1], F_SETFL, O_NONBLOCK);
  if (output[1] >= 0) {
    close(output[1]);
    output[1] = -1;
  }
  FinishWatch watch;
  bool finishing = false;  // rz answered ZFIN: what comes from the line now is the sender's tail
  // The program's end wakes the wait through its pidfd; without one, the wait looks every 50 ms.
  const int child = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  std::string pending;  // from the line, not yet taken by the program
  bool line_open = true;
  int status = 0;
  bool reaped = false;
  while (!reaped) {
    pollfd fds[4] = {{child, POLLIN, 0},
                     {line_open && pending.size() < 65536 ? 0 : -1, POLLIN, 0},
                     {!pending.empty() ? input[1] : -1, POLLOUT, 0},
                     {output[0], POLLIN, 0}};
    if (poll(fds, 4, child >= 0 ? -1 : 50) < 0 && errno != EINTR) break;
    if (fds[0].revents != 0) break;  // the program has ended
    if (child < 0 && waitpid(pid, &status, WNOHANG) == pid) reaped = true;
    if (fds[3].revents != 0) {
      char buf[4096];
      const ssize_t n = read(output[0], buf, sizeof buf);
      if (n > 0) {
        const std::string_view sent(buf, static_cast<size_t>(n));
        WriteAll(1, sent);
        if (watch.Answered(sent)) {
          // Whatever the sender still sends is its tail; rz reads the "OO" next.
          finishing = true;
          pending.assign(kOverAndOut);
        }
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        close(output[0]);
        output[0] = -1;
      }
    }
    if (fds[1].revents != 0) {
      char buf[16384];
      const ssize_t n = read(0, buf, sizeof buf);
      if (n > 0) {
        if (!finishing) pending.append(buf, static_cast<size_t>(n));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        line_open = false;  // the caller hung up: the program gets an end of input
      }
    }
    if (fds[2].revents & POLLOUT) {
      const ssize_t n = write(input[1], pending.data(), pending.size());
      if (n > 0) pending.erase(0, static_cast<size_t>(n));
    } else if (fds[2].revents != 0) {
      pending.clear();
      line_open = false;
    }
    if (!line_open && pending.empty() && input[1] >= 0) {
      close(input[1]);
      input[1] = -1;
    }
  }
  if (child >= 0) close(child);
  if (input[1] >= 0) close(input[1]);
  // What the program wrote last reaches the line before the stand-in leaves.
  while (output[0] >= 0) {
    char buf[4096];
    const ssize_t n = read(output[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || !WriteAll(1, std::string_view(buf, static_cast<size_t>(n)))) {
      close(output[0]);
      output[0] = -1;
    }
  }
  while (!reaped && waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 127;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 127;
}

const Command* FindCommand(std::string_view word) {
  for (const Command& c : kCommands) {
    if (SameIgnoringCase(word, c.name)) return &c;
  }
  return nullptr;
}

void AddOptions(std::string_view word, bool send, std::vector<std::string>& out) {
  for (char letter : word.substr(1)) {
    for (const Option& o : kOptions) {
      const char* given = send ? o.send : o.receive;
      if (std::tolower(static_cast<unsigned char>(letter)) == o.letter && given != nullptr) {
        out.emplace_back(given);
      }
    }
  }
}

// A file argument lrzsz cannot take for an option.
std::string AsFileArgument(const std::string& path) {
  return !path.empty() && path[0] == '-' ? "./" + path : path;
}

int Send(const std::string& program, std::vector<std::string> args,
         const std::vector<std::string>& files) {
  for (const std::string& file : files) {
    args.push_back(AsFileArgument(bk::ResolvePath("", file)));
  }
  const int status = RunOnTheLine(program, args, "", false);
  if (status == 127) CancelPeer();
  return status;
}

// Removes every other spelling of `name` in `folder`: on DOS they would all be the one file.
void EraseOtherSpellings(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
    const std::string other = entry.path().filename().string();
    if (other != name && SameIgnoringCase(other, name) && entry.is_regular_file(ec)) {
      fs::remove(entry.path(), ec);
    }
  }
}

// Receives into a fresh folder beside the target, then gives the file the target's name: the
// sender's name for the file never matters, and a failed transfer leaves nothing behind.
int Receive(const Command& command, const std::string& program, std::vector<std::string> args,
            const std::string& file) {
  // The folder is found without regard to case; the name stays exactly as given.
  size_t cut = file.find_last_of("\\/");
  if (cut == std::string::npos && file.size() >= 2 && file[1] == ':') cut = 1;
  const std::string name = cut == std::string::npos ? file : file.substr(cut + 1);
  const fs::path folder = cut == std::string::npos
                              ? fs::path(".")
                              : fs::path(bk::ResolvePath("", file.substr(0, cut + 1)));
  const fs::path target = folder / name;
  std::string temp = (folder / ".dsz-XXXXXX").string();
  if (name.empty() || mkdtemp(temp.data()) == nullptr) {
    Complain("cannot receive into " + folder.string());
    CancelPeer();
    return 1;
  }
  if (command.names_file) args.push_back(AsFileArgument(name));
  int status = RunOnTheLine(program, args, temp, command.ends_at_zfin);
  if (status == 127) CancelPeer();
  std::error_code ec;
  if (status == 0) {
    status = 1;
    for (const fs::directory_entry& entry : fs::directory_iterator(temp, ec)) {
      if (!entry.is_regular_file(ec)) continue;
      fs::rename(entry.path(), target, ec);
      if (!ec) {
        EraseOtherSpellings(folder, name);
        status = 0;
      }
      break;
    }
  }
  fs::remove_all(temp, ec);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);  // a program that ends leaves its input pipe without a reader
  std::vector<std::string> words(argv + 1, argv + argc);
  size_t at = 0;
  // "port N": the line is standard input and output already.
  while (at + 1 < words.size() && SameIgnoringCase(words[at], "port")) at += 2;
  const Command* command = at < words.size() ? FindCommand(words[at]) : nullptr;
  if (command == nullptr) {
    Complain("usage: dsz [port N] sz|sb|sx|rz|rb|rx [options] file");
    return 2;
  }
  std::vector<std::string> args = {"-q"};
  std::vector<std::string> files;
  for (++at; at < words.size(); ++at) {
    if (words[at].size() > 1 && words[at][0] == '-') {
      AddOptions(words[at], command->send, args);
    } else {
      files.push_back(words[at]);
    }
  }
  if (files.empty() || (!command->send && files.size() != 1)) {
    Complain(std::string(command->name) + ": one file is needed");
    return 2;
  }
  const std::string program = bk::compat::FindOnPath(command->name);
  if (program.empty()) {
    Complain(std::string(command->name) + " (lrzsz) is not on the PATH");
    CancelPeer();
    return 127;
  }
  if (command->send) return Send(program, args, files);
  return Receive(*command, program, args, files[0]);
}
