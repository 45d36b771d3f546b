// The remote output path through a pty, against `cat` of the same bytes into the same kind of
// pty, with a reader thread draining the pty's far side as a BBS's pump or a terminal would:
//
// - a stream of card-like screens in the pieces the door sends them in, once flushed at each
//   piece (each DoorWrite its own write and drain: the line before output was buffered) and
//   once at each screen's key wait (the door now);
// - 100 art main menus, each drawn by the door's own DrawMainMenu and flushed as the key wait
//   after it flushes, against `cat` of the very bytes they came to.
//
// Every run reports the line writes (the driver's writes to the device) and the write system
// calls per screen besides its time; cat's figures are per run of cat.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "door/app/main_menu.h"
#include "door/data/color_scheme.h"
#include "door/listings/listings_state.h"
#include "door/runtime/call_state.h"
#include "door/runtime/environment.h"
#include "door/runtime/local_screen.h"
#include "door/runtime/output.h"
#include "door/runtime/serial_port.h"
#include "platform/line_devices.h"
#include "platform/testing/fakes.h"
#include "platform/testing/pty_pair.h"

namespace bk {
namespace {

constexpr int kMenus = 100;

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

constexpr int kStreamScreens = 400;

size_t Bytes(const std::vector<std::string>& pieces) {
  size_t n = 0;
  for (const std::string& p : pieces) n += p.size();
  return n;
}

// The line with a count of the writes the driver hands it.
class CountingLine final : public SerialDevice {
 public:
  explicit CountingLine(std::unique_ptr<SerialDevice> line) : line_(std::move(line)) {}
  void Configure(int32_t speed, int data_bits, int parity, int stop_bits) override {
    line_->Configure(speed, data_bits, parity, stop_bits);
  }
  size_t Read(uint8_t* buf, size_t max) override { return line_->Read(buf, max); }
  void Write(const uint8_t* data, size_t n) override {
    ++writes;
    line_->Write(data, n);
  }
  bool Carrier() override { return line_->Carrier(); }
  bool HandlesXonXoff() const override { return line_->HandlesXonXoff(); }
  void Close() override { line_->Close(); }
  int InputFd() const override { return line_->InputFd(); }
  int ChildFd() const override { return line_->ChildFd(); }

  int64_t writes = 0;

 private:
  std::unique_ptr<SerialDevice> line_;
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

// Write system calls of this process so far (the kernel's count in /proc/self/io).
int64_t WriteSyscalls() {
  std::ifstream io("/proc/self/io");
  std::string key;
  int64_t value = 0;
  while (io >> key >> value) {
    if (key == "syscw:") return value;
  }
  return -1;
}

// The door in remote mode on a pty line, every write to the line counted.
struct DoorOnPty {
  FakeConsole console;
  FakeClock clock;
  PtyPair pty;
  CountingLine* line = nullptr;

  bool Open() {
    Env.console = &console;
    Env.clock = &clock;
    ResetCallState();
    ResetLocalScreen();
    auto tty = OpenLineName(pty.slave_path());
    if (pty.master() < 0 || tty == nullptr) return false;
    auto counting = std::make_unique<CountingLine>(std::move(tty));
    line = counting.get();
    AttachLine(std::move(counting));
    Call.BaudRate = 38400;
    Call.ComPort = 1;
    return true;
  }
  ~DoorOnPty() { ClosePort(); }
};

void ReportPerScreen(benchmark::State& state, int64_t screens, int64_t writes, int64_t syscalls,
                     int64_t bytes, int64_t cpu_ns) {
  state.SetBytesProcessed(bytes);
  state.counters["line_writes_per_screen"] =
      static_cast<double>(writes) / static_cast<double>(screens);
  state.counters["write_syscalls_per_screen"] =
      static_cast<double>(syscalls) / static_cast<double>(screens);
  state.counters["cpu_ns_per_byte"] = static_cast<double>(cpu_ns) / static_cast<double>(bytes);
  state.counters["bytes_per_screen"] = static_cast<double>(bytes) / static_cast<double>(screens);
}

// The card stream; flush_each_piece: a flush after every DoorWrite, as the line used to write.
void DoorStreamToPty(benchmark::State& state, bool flush_each_piece) {
  DoorOnPty door;
  if (!door.Open()) {
    state.SkipWithError("no pty");
    return;
  }
  const std::vector<std::string> screen = ScreenPieces();
  const size_t screen_bytes = Bytes(screen);
  Drain drain(door.pty.master());
  size_t expected = 0;
  int64_t cpu_ns = 0, writes = 0, syscalls = 0, screens = 0;
  for (auto _ : state) {
    const int64_t writes_before = door.line->writes, syscalls_before = WriteSyscalls();
    const int64_t cpu_before = ThreadCpuNs();
    for (int s = 0; s < kStreamScreens; ++s) {
      for (const std::string& piece : screen) {
        DoorWrite(piece);
        if (flush_each_piece) FlushOutput();
      }
      FlushOutput();  // the screen's key wait
    }
    cpu_ns += ThreadCpuNs() - cpu_before;
    writes += door.line->writes - writes_before;
    syscalls += WriteSyscalls() - syscalls_before;
    screens += kStreamScreens;
    expected += kStreamScreens * screen_bytes;
    if (!drain.WaitFor(expected)) state.SkipWithError("the pty did not pass every byte");
  }
  ReportPerScreen(state, screens, writes, syscalls, static_cast<int64_t>(expected), cpu_ns);
}

void BM_DoorWriteToPtyPerPiece(benchmark::State& state) { DoorStreamToPty(state, true); }
BENCHMARK(BM_DoorWriteToPtyPerPiece)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DoorWriteToPty(benchmark::State& state) { DoorStreamToPty(state, false); }
BENCHMARK(BM_DoorWriteToPty)->Unit(benchmark::kMillisecond)->UseRealTime();

void UseArtLook() {
  Colors = ColorScheme{};
  Colors.ExtendedAnsi = 1;
  IsSysop = true;
}

// The bytes of one art main menu as the caller gets them.
std::string OneMainMenu() {
  FakeConsole console;
  FakeClock clock;
  Env.console = &console;
  Env.clock = &clock;
  ResetCallState();
  ResetLocalScreen();
  auto device = std::make_unique<FakeSerialDevice>();
  FakeSerialDevice* line = device.get();
  AttachLine(std::move(device));
  Call.BaudRate = 38400;
  UseArtLook();
  DrawMainMenu();
  FlushOutput();
  std::string bytes = line->sent;
  ClosePort();
  return bytes;
}

void BM_MainMenusToPty(benchmark::State& state) {
  const size_t menu_bytes = OneMainMenu().size();
  DoorOnPty door;
  if (!door.Open()) {
    state.SkipWithError("no pty");
    return;
  }
  UseArtLook();
  Drain drain(door.pty.master());
  size_t expected = 0;
  int64_t cpu_ns = 0, writes = 0, syscalls = 0, menus = 0;
  for (auto _ : state) {
    const int64_t writes_before = door.line->writes, syscalls_before = WriteSyscalls();
    const int64_t cpu_before = ThreadCpuNs();
    for (int m = 0; m < kMenus; ++m) {
      DrawMainMenu();
      FlushOutput();  // the menu's key wait
    }
    cpu_ns += ThreadCpuNs() - cpu_before;
    writes += door.line->writes - writes_before;
    syscalls += WriteSyscalls() - syscalls_before;
    menus += kMenus;
    expected += kMenus * menu_bytes;
    if (!drain.WaitFor(expected)) state.SkipWithError("the pty did not pass every byte");
  }
  ReportPerScreen(state, menus, writes, syscalls, static_cast<int64_t>(expected), cpu_ns);
}
BENCHMARK(BM_MainMenusToPty)->Unit(benchmark::kMillisecond)->UseRealTime();

// `cat` of `bytes` from a file into a pty set up as the door's line is, timed from the start of
// cat until the reader has every byte.
void CatToPty(benchmark::State& state, const std::string& bytes) {
  PtyPair pty;
  if (pty.master() < 0) {
    state.SkipWithError("no pty");
    return;
  }
  // The slave set up exactly as the door's line sets it, and kept open as the door keeps it.
  auto line = OpenLineName(pty.slave_path());
  char path[] = "/tmp/bk-bench-cat-XXXXXX";
  int file = mkstemp(path);
  if (file < 0 || write(file, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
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
    expected += bytes.size();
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
  state.SetBytesProcessed(static_cast<int64_t>(expected));
  state.counters["cpu_ns_per_byte"] =
      static_cast<double>(cpu_ns) / static_cast<double>(std::max<size_t>(expected, 1));
}

void BM_CatToPty(benchmark::State& state) {
  std::string all;
  for (int s = 0; s < kStreamScreens; ++s) {
    for (const std::string& piece : ScreenPieces()) all += piece;
  }
  CatToPty(state, all);
}
BENCHMARK(BM_CatToPty)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_CatMainMenusToPty(benchmark::State& state) {
  const std::string menu = OneMainMenu();
  std::string all;
  for (int m = 0; m < kMenus; ++m) all += menu;
  CatToPty(state, all);
}
BENCHMARK(BM_CatMainMenusToPty)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
}  // namespace bk

BENCHMARK_MAIN();
