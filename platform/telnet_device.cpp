// The telnet line: a connected socket with the telnet filter between it and the door, and the
// pump that serves a child program on a pty of its own while it has the line.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/clock.h"
#include "platform/line_devices.h"
#include "platform/telnet_line.h"
#include "platform/unique_fd.h"

namespace bk {
namespace {

using SteadyClock = std::chrono::steady_clock;
using Ms = std::chrono::milliseconds;

constexpr size_t kReadChunk = 4096;
// The pump stops reading a side while this much waits to go the other way.
constexpr size_t kPumpBacklog = 16 * 1024;
// After the child has ended: what it left in the pty is sent, within these limits.
constexpr size_t kDrainLimit = 1 << 20;
constexpr Ms kFlushBudget{MsOfTicks(kSendBudgetTicks)};  // as every send wait
constexpr int kFlushSliceMs = 100;
constexpr unsigned short kPtyRows = 25;
constexpr unsigned short kPtyColumns = 80;

void SetCloseOnExec(int fd) { fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC); }

bool WouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }

// Transfer mode on the filter for as long as the guard lives, so that no way out of a
// program's run (a pump that could not start included) leaves it on.
class TransferModeGuard {
 public:
  explicit TransferModeGuard(TelnetFilter& filter) : filter_(filter) {
    filter_.SetTransferMode(true);
  }
  ~TransferModeGuard() { filter_.SetTransferMode(false); }
  TransferModeGuard(const TransferModeGuard&) = delete;
  TransferModeGuard& operator=(const TransferModeGuard&) = delete;

 private:
  TelnetFilter& filter_;
};

class TelnetLine;

// The child's pty. A thread moves bytes between its master and the socket while the door waits
// for the child (the door itself does nothing meanwhile, so the filter and socket are the
// thread's alone until it is joined). The pump owns the pty and its wake pipe: when its thread
// cannot be started, the constructor throws std::system_error with everything closed again and
// the transfer mode off.
class TelnetPump final : public ChildLine {
 public:
  TelnetPump(TelnetLine& line, UniqueFd master, UniqueFd slave, const ThreadStarter& start);
  ~TelnetPump() override;
  int Fd() const override { return slave_.Get(); }

 private:
  void Run();
  void ReadSocket();
  void ReadMaster();
  void SendToCaller();
  void CallerGone();
  void Drain();

  TelnetLine& line_;
  // Members are destroyed in reverse order: the thread is joined before the descriptors close,
  // and the transfer mode goes off last.
  TransferModeGuard transfer_mode_;
  int socket_;  // the line's; -1 once the caller is gone
  UniqueFd master_;
  UniqueFd slave_;
  UniqueFd wake_read_;
  UniqueFd wake_write_;
  std::atomic<bool> stop_{false};
  std::string to_child_;
  std::string to_caller_;
  std::thread thread_;
};

class TelnetLine final : public SerialDevice {
 public:
  TelnetLine(int fd, bool owned, ThreadStarter start_thread)
      : socket_(NewSocketLine(fd, fd, owned)), fd_(fd), start_thread_(std::move(start_thread)) {
    Flush();
  }

  void Configure(int32_t speed, int data_bits, int parity, int stop_bits) override {}

  size_t Read(uint8_t* buf, size_t max) override {
    if (hung_up_ || max == 0) return 0;
    uint8_t raw[kReadChunk];
    size_t n = socket_->Read(raw, std::min(max, sizeof raw));
    if (n == 0) return 0;
    std::string data;
    filter_.Receive(raw, n, data);
    Flush();
    // The filter only drops bytes, so data.size() <= n <= max; buf holds bytes, not a C string.
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result)
    std::memcpy(buf, data.data(), data.size());
    return data.size();
  }

  void Write(const uint8_t* data, size_t n) override {
    filter_.Send(data, n);
    Flush();
  }

  bool Carrier() override { return !hung_up_ && socket_->Carrier(); }
  // The socket below does the waiting.
  void SetSendWaitCheck(std::function<bool()> keep_waiting) override {
    socket_->SetSendWaitCheck(std::move(keep_waiting));
  }
  bool HandlesXonXoff() const override { return false; }
  void Close() override { socket_->Close(); }
  int InputFd() const override { return socket_->InputFd(); }
  // The socket itself carries telnet, which a child program must not see raw.
  int ChildFd() const override { return -1; }

  std::unique_ptr<ChildLine> OpenChildLine() override;
  void SetPassThrough(bool on) override { filter_.SetTransferMode(on); }

  TelnetFilter& filter() { return filter_; }
  int socket_fd() const { return fd_; }
  void MarkHungUp() { hung_up_ = true; }

 private:
  void Flush() {
    std::string out = filter_.TakeOutput();
    if (!out.empty()) socket_->Write(reinterpret_cast<const uint8_t*>(out.data()), out.size());
  }

  std::unique_ptr<SerialDevice> socket_;
  int fd_;
  ThreadStarter start_thread_;
  TelnetFilter filter_;
  std::atomic<bool> hung_up_{false};  // set by the pump's thread
};

// Without a pty the child gets the socket itself, telnet and all: still better than the door's
// own standard input and output, which are not the caller's.
class SocketChildLine final : public ChildLine {
 public:
  explicit SocketChildLine(int fd) : fd_(fd) {}
  int Fd() const override { return fd_; }

 private:
  int fd_;
};

std::unique_ptr<ChildLine> TelnetLine::OpenChildLine() {
  if (!Carrier()) return std::make_unique<SocketChildLine>(-1);
  termios raw{};
  cfmakeraw(&raw);
  winsize size{kPtyRows, kPtyColumns, 0, 0};
  int master_fd = -1, slave_fd = -1;
  // Without a pty, or without a thread to pump one, the child gets the socket itself.
  if (openpty(&master_fd, &slave_fd, nullptr, &raw, &size) != 0) {
    return std::make_unique<SocketChildLine>(fd_);
  }
  UniqueFd master(master_fd), slave(slave_fd);
  SetCloseOnExec(master.Get());
  SetCloseOnExec(slave.Get());
  fcntl(master.Get(), F_SETFL, fcntl(master.Get(), F_GETFL) | O_NONBLOCK);
  try {
    return std::make_unique<TelnetPump>(*this, std::move(master), std::move(slave), start_thread_);
  } catch (const std::system_error&) {
    return std::make_unique<SocketChildLine>(fd_);
  }
}

TelnetPump::TelnetPump(TelnetLine& line, UniqueFd master, UniqueFd slave,
                       const ThreadStarter& start)
    : line_(line),
      transfer_mode_(line.filter()),
      socket_(line.socket_fd()),
      master_(std::move(master)),
      slave_(std::move(slave)) {
  int wake[2];
  if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) == 0) {
    wake_read_.Reset(wake[0]);
    wake_write_.Reset(wake[1]);
  }
  thread_ = start ? start([this] { Run(); }) : std::thread([this] { Run(); });
}

TelnetPump::~TelnetPump() {
  // The child has ended: with the slave closed, the master reads what it left and then fails.
  slave_.Reset();
  stop_ = true;
  if (wake_write_.Valid()) {
    ssize_t ignored = write(wake_write_.Get(), "", 1);
    (void)ignored;
  }
  thread_.join();
}

void TelnetPump::Run() {
  for (;;) {
    const bool caller_open = socket_ >= 0;
    short socket_events = 0;
    if (caller_open && to_child_.size() < kPumpBacklog) socket_events |= POLLIN;
    if (caller_open && !to_caller_.empty()) socket_events |= POLLOUT;
    short master_events = 0;
    if (master_.Valid() && to_caller_.size() < kPumpBacklog) master_events |= POLLIN;
    if (master_.Valid() && !to_child_.empty()) master_events |= POLLOUT;
    pollfd fds[3] = {{caller_open ? socket_ : -1, socket_events, 0},
                     {master_.Get(), master_events, 0},
                     {wake_read_.Get(), POLLIN, 0}};
    // Without a wake pipe the destructor's close of the slave is never seen: poll in slices.
    int ready = poll(fds, 3, wake_read_.Valid() ? -1 : kFlushSliceMs);
    // A descriptor closed behind the pump's back would be reported at once on every poll: the
    // pump ends instead. A number no longer open is given up, not closed, since it may be
    // another file's by now; a socket gone is a caller gone.
    if (ready > 0 && ((fds[0].revents | fds[1].revents | fds[2].revents) & POLLNVAL)) {
      if (fds[2].revents & POLLNVAL) wake_read_.Release();
      if (fds[1].revents & POLLNVAL) master_.Release();
      if (fds[0].revents & POLLNVAL) CallerGone();
      break;
    }
    if ((ready < 0 && errno != EINTR) || fds[2].revents != 0 || stop_) break;
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) ReadSocket();
    if (socket_ >= 0 && (fds[0].revents & POLLOUT)) SendToCaller();
    if (master_.Valid() && (fds[1].revents & POLLOUT) && !to_child_.empty()) {
      ssize_t n = write(master_.Get(), to_child_.data(), to_child_.size());
      if (n > 0) to_child_.erase(0, static_cast<size_t>(n));
    }
    if (master_.Valid() && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) ReadMaster();
  }
  Drain();
}

void TelnetPump::ReadSocket() {
  uint8_t raw[kReadChunk];
  ssize_t n = recv(socket_, raw, sizeof raw, MSG_DONTWAIT);
  if (n < 0 && WouldBlock()) return;
  if (n <= 0) return CallerGone();
  line_.filter().Receive(raw, static_cast<size_t>(n), to_child_);
  to_caller_ += line_.filter().TakeOutput();
}

void TelnetPump::ReadMaster() {
  uint8_t raw[kReadChunk];
  ssize_t n = read(master_.Get(), raw, sizeof raw);
  if (n < 0 && WouldBlock()) return;
  if (n <= 0) {  // no child holds the pty any more
    master_.Reset();
    return;
  }
  line_.filter().Send(raw, static_cast<size_t>(n));
  to_caller_ += line_.filter().TakeOutput();
}

void TelnetPump::SendToCaller() {
  ssize_t n = send(socket_, to_caller_.data(), to_caller_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  if (n > 0) {
    to_caller_.erase(0, static_cast<size_t>(n));
  } else if (n < 0 && !WouldBlock()) {
    CallerGone();
  }
}

// The caller hung up: the child sees its line hang up too, as on a modem.
void TelnetPump::CallerGone() {
  line_.MarkHungUp();
  socket_ = -1;
  to_caller_.clear();
  master_.Reset();
}

void TelnetPump::Drain() {
  size_t drained = 0;
  while (master_.Valid() && drained < kDrainLimit) {
    uint8_t raw[kReadChunk];
    ssize_t n = read(master_.Get(), raw, sizeof raw);
    if (n <= 0) break;
    drained += static_cast<size_t>(n);
    line_.filter().Send(raw, static_cast<size_t>(n));
    to_caller_ += line_.filter().TakeOutput();
  }
  auto last_progress = SteadyClock::now();
  while (socket_ >= 0 && !to_caller_.empty()) {
    pollfd p{socket_, POLLOUT, 0};
    if (poll(&p, 1, kFlushSliceMs) > 0) {
      size_t before = to_caller_.size();
      SendToCaller();
      if (to_caller_.size() < before) last_progress = SteadyClock::now();
    }
    if (SteadyClock::now() - last_progress >= kFlushBudget) break;
  }
}

}  // namespace

std::unique_ptr<SerialDevice> NewTelnetLine(int fd, bool owned) {
  return NewTelnetLine(fd, owned, {});
}

std::unique_ptr<SerialDevice> NewTelnetLine(int fd, bool owned, ThreadStarter start_thread) {
  return std::make_unique<TelnetLine>(fd, owned, std::move(start_thread));
}

}  // namespace bk
