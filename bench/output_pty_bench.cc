// The remote output path through a pty: the door's DoorWrite (the local screen's LocalAnsi, then
// one write and a drain on the line) of a stream of screens in the pieces the door sends them in,
// against `cat` of the same bytes into the same pty. A reader thread drains the pty's far side
// in both. Both report bytes per second of wall time and CPU per byte of the writer alone.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "door/runtime/call_state.h"
#include "door/runtime/environment.h"
#include "door/runtime/local_screen.h"
#include "door/runtime/output.h"
#include "door/runtime/serial_port.h"
#include "platform/testing/fakes.h"
#include "platform/testing/pty_pair.h"

namespace bk {
namespace {

// A card-like screen as the door draws it, cut where the door cuts its writes: every colour
// change, cursor move and line end is a DoorWrite of its own.
std::vector<std::string> ScreenPieces() {
  std::vector<std::string> pieces;
  for (int row = 1; row <= 23; ++row) {
    pieces.push_back("\x1b[" + std::to_string(row) + ";3H");
    pieces.push_back(AnsiColorText(static_cast<uint8_t>(1 + row % 15)));
    pieces.push_back("Board Name");
    pieces.push_back(AnsiColorText(15));
    pieces.push_back(": ");
    pieces.push_back(AnsiColorText(11));
    pieces.push_back("The Big City BBS number " + std::to_string(row));
    pieces.push_back("\x1b[0;1;33;44m");
    pieces.push_back("(555) 123-4567");
    pieces.push_back("\x1b[0;37;40m");
    pieces.push_back("\r\n");
  }
  pieces.push_back("\x1b[2J");
  return pieces;
}

constexpr size_t kStreamBytes = 2 << 20;

struct Stream {
  std::vector<std::string> pieces;
  size_t bytes = 0;
  Stream() {
    const std::vector<std::string> screen = ScreenPieces();
    while (bytes < kStreamBytes) {
      for (const std::string& p : screen) {
        pieces.push_back(p);
        bytes += p.size();
      }
    }
  }
  std::string Joined() const {
    std::string all;
    all.reserve(bytes);
    for (const std::string& p : pieces) all += p;
    return all;
  }
};

// Drains the pty's master as fast as a terminal emulator that never stops reading.
class Drain {
 public:
  explicit Drain(int master) : master_(master), thread_([this] { Run(); }) {}
  ~Drain() {
    stop_ = true;
    thread_.join();
  }
  // Waits until `total` bytes have come through since the start; false after 60 s.
  bool WaitFor(size_t total) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (got_.load() < total) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::yield();
    }
    return true;
  }
  size_t Got() const { return got_.load(); }

 private:
  void Run() {
    std::vector<char> buf(1 << 16);
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 10) <= 0 || !(p.revents & POLLIN)) continue;
      ssize_t n = read(master_, buf.data(), buf.size());
      if (n > 0) got_ += static_cast<size_t>(n);
    }
  }

  int master_;
  std::atomic<bool> stop_{false};
  std::atomic<size_t> got_{0};
  std::thread thread_;
};

int64_t ThreadCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1000000000LL + t.tv_nsec;
}

void BM_DoorWriteToPty(benchmark::State& state) {
  FakeConsole console;
  FakeClock clock;
  Env.console = &console;
  Env.clock = &clock;
  ResetCallState();
  ResetLocalScreen();
  PtyPair pty;
  auto line = OpenLineSpec(pty.slave_path());
  if (pty.master() < 0 || line == nullptr) {
    state.SkipWithError("no pty");
    return;
  }
  AttachLine(std::move(line));
  Call.BaudRate = 38400;
  Call.ComPort = 1;
  const Stream stream;
  Drain drain(pty.master());
  size_t expected = 0;
  int64_t cpu_ns = 0;
  for (auto _ : state) {
    const int64_t cpu_before = ThreadCpuNs();
    for (const std::string& piece : stream.pieces) DoorWrite(piece);
    cpu_ns += ThreadCpuNs() - cpu_before;
    expected += stream.bytes;
    if (!drain.WaitFor(expected)) state.SkipWithError("the pty did not pass every byte");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.bytes));
  state.counters["cpu_ns_per_byte"] =
      static_cast<double>(cpu_ns) / static_cast<double>(state.iterations() * stream.bytes);
  state.counters["writes_per_iteration"] = static_cast<double>(stream.pieces.size());
  ClosePort();
}
BENCHMARK(BM_DoorWriteToPty)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CatToPty(benchmark::State& state) {
  PtyPair pty;
  if (pty.master() < 0) {
    state.SkipWithError("no pty");
    return;
  }
  // The slave set up exactly as the door's line sets it, and kept open as the door keeps it.
  auto line = OpenLineSpec(pty.slave_path());
  const Stream stream;
  char path[] = "/tmp/bk-bench-cat-XXXXXX";
  int file = mkstemp(path);
  const std::string all = stream.Joined();
  if (file < 0 || write(file, all.data(), all.size()) != static_cast<ssize_t>(all.size())) {
    state.SkipWithError("cannot write the stream file");
    return;
  }
  close(file);
  Drain drain(pty.master());
  size_t expected = 0;
  int64_t cpu_ns = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
      int out = open(pty.slave_path().c_str(), O_WRONLY | O_NOCTTY);
      if (out < 0 || dup2(out, 1) < 0) _exit(127);
      execlp("cat", "cat", path, static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    expected += stream.bytes;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !drain.WaitFor(expected)) {
      state.SkipWithError("cat failed");
      break;
    }
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    cpu_ns += (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000000LL +
              (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1000LL;
  }
  unlink(path);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.bytes));
  state.counters["cpu_ns_per_byte"] =
      static_cast<double>(cpu_ns) / static_cast<double>(state.iterations() * stream.bytes);
}
BENCHMARK(BM_CatToPty)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
}  // namespace bk

BENCHMARK_MAIN();
