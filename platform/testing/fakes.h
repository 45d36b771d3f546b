// In-memory stand-ins for the platform, for tests that run the door's real code: scripted keys,
// a manual clock, lines whose bytes are kept in memory, a program runner that records calls.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/programs.h"
#include "platform/serial_device.h"

namespace bk {

// Time stands still until the door waits; every wait advances it by the time waited.
class FakeClock final : public Clock {
 public:
  int32_t SecondsSinceMidnight() override;
  uint32_t Ticks() override;
  void Delay(int ms) override { Advance(ms); }
  void WaitForInput(std::initializer_list<int> fds, int ms) override;

  void Advance(int64_t ms);
  void SetTimeOfDay(int32_t seconds);
  int64_t NowMs() const { return now_ms_; }
  // Called once on every wait before time moves: a test can feed input "while the door waits".
  std::function<void()> on_wait;

 private:
  int64_t now_ms_ = 12 * 3600 * 1000LL;  // noon
};

class FakeConsole final : public Console {
 public:
  void Present(const Cells& screen) override {
    shown = screen;
    ++presents;
  }
  bool KeyWaiting() override { return !keys.empty(); }
  LocalKey ReadKey() override;
  void Beep(int hz, int ms) override { ++beeps; }
  int InputFd() const override { return -1; }
  void Suspend() override { ++suspends; }
  void Resume() override {}
  bool Headless() const override { return false; }
  std::string TerminalPath() const override { return ""; }

  // Queues typed text, one key a byte.
  void Type(const std::string& text);
  void PressExtended(uint8_t scan) { keys.push_back({0, scan}); }

  std::deque<LocalKey> keys;
  Cells shown;
  int presents = 0;
  int beeps = 0;
  int suspends = 0;
};

// A console on a terminal that is a plain file here, so the note written to it can be read.
class FileTerminalConsole final : public Console {
 public:
  explicit FileTerminalConsole(std::string path) : path_(std::move(path)) {}
  void Present(const Cells&) override {}
  bool KeyWaiting() override { return false; }
  LocalKey ReadKey() override { return {}; }
  void Beep(int, int) override {}
  int InputFd() const override { return -1; }
  void Suspend() override { ++suspends; }
  void Resume() override { ++resumes; }
  bool Headless() const override { return headless; }
  std::string TerminalPath() const override { return headless ? "" : path_; }

  int suspends = 0;
  int resumes = 0;
  bool headless = false;

 private:
  std::string path_;
};

// Bytes the door sends are appended to `sent`; `Feed` queues bytes from the caller. No tty layer:
// XON and XOFF arrive as bytes and the driver deals with them.
class FakeSerialDevice final : public SerialDevice {
 public:
  void Configure(int32_t speed, int data_bits, int parity, int stop_bits) override;
  size_t Read(uint8_t* buf, size_t max) override;
  void Write(const uint8_t* data, size_t n) override;
  bool Carrier() override { return carrier; }
  bool HandlesXonXoff() const override { return false; }
  void Close() override {
    closed = true;
    rts = false;
  }
  int InputFd() const override { return -1; }
  int ChildFd() const override { return -1; }

  void Feed(const std::string& bytes) {
    incoming.insert(incoming.end(), bytes.begin(), bytes.end());
  }

  std::string sent;
  std::deque<uint8_t> incoming;
  bool carrier = true;
  bool closed = false;
  bool dtr = true;
  bool rts = true;
  int32_t speed = 0;
  int data_bits = 0, parity = -1, stop_bits = 0;
};

// Counts the device writes and keeps XON/XOFF for a tty layer below it.
class TtyLikeDevice final : public SerialDevice {
 public:
  void Configure(int32_t, int, int, int) override {}
  size_t Read(uint8_t* buf, size_t max) override;
  void Write(const uint8_t* data, size_t n) override;
  bool Carrier() override { return true; }
  bool HandlesXonXoff() const override { return true; }
  void Close() override {
    if (closes != nullptr) ++*closes;
  }
  int InputFd() const override { return -1; }
  int ChildFd() const override { return -1; }

  std::string incoming;
  std::vector<std::string> writes;
  int* closes = nullptr;
};

// A device that takes `room` bytes and then, as the real lines do, either loses carrier or
// gives up on the rest once its send budget is spent.
class NarrowDevice final : public SerialDevice {
 public:
  void Configure(int32_t, int, int, int) override {}
  size_t Read(uint8_t*, size_t) override { return 0; }
  void Write(const uint8_t* data, size_t n) override;
  bool Carrier() override { return carrier; }
  bool HandlesXonXoff() const override { return true; }
  void Close() override {}
  int InputFd() const override { return -1; }
  int ChildFd() const override { return -1; }

  size_t room = 0;
  bool hang_up_when_full = false;
  bool carrier = true;
  int writes = 0;
  std::string sent;
};

// A caller's line that keeps what was sent in a string of the test, which outlives the line.
class RecordingLine final : public SerialDevice {
 public:
  RecordingLine(std::string keys, std::string* sent) : keys_(std::move(keys)), sent_(sent) {}
  void Configure(int32_t, int, int, int) override {}
  size_t Read(uint8_t* buf, size_t max) override;
  void Write(const uint8_t* data, size_t n) override;
  bool Carrier() override { return true; }
  bool HandlesXonXoff() const override { return true; }
  void Close() override {}
  int InputFd() const override { return -1; }
  int ChildFd() const override { return -1; }

 private:
  std::string keys_;
  std::string* sent_;
};

class FakePrograms final : public Programs {
 public:
  struct Call {
    std::string path;
    std::vector<std::string> args;
    int stdio_fd;
    std::string folder;  // where the child would have started ("" the door's own directory)
  };
  using Programs::Run;
  int Run(const std::string& path, const std::vector<std::string>& args, int stdio_fd,
          const std::string& folder) override;

  std::vector<Call> calls;
  // Runs during the call (a test can write the file a transfer would have brought).
  std::function<void(const Call&)> on_run;
  int result = 0;
};

}  // namespace bk
