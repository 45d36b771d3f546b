// The caller's line on Linux: a tty (serial port or pty slave), a connected socket, or a plain
// stream such as a pipe. Descriptors stay blocking, as a transfer program run on the line needs
// them; the door itself polls before every read and write.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/clock.h"
#include "platform/hangup_signals.h"
#include "platform/line_devices.h"
#include "platform/telnet_line.h"

namespace bk {
namespace {

using SteadyClock = std::chrono::steady_clock;
using Ms = std::chrono::milliseconds;

constexpr Ms kSendBudget{MsOfTicks(kSendBudgetTicks)};
// How often a wait looks at carrier again.
constexpr int kWaitSliceMs = 100;
// A tty that reports room takes at least this much without blocking.
constexpr size_t kChunk = 256;
// No limit: the line takes what it can of any write without blocking and keeps no transmitter
// to wait on (a socket sent to with MSG_DONTWAIT, a pty written to without blocking).
constexpr size_t kWholeWrite = SIZE_MAX;
// What a tty line keeps of the caller's input taken while a send waits: the receive ring's size.
constexpr size_t kHeldInput = 1024;

constexpr TermiosSpeed kSpeeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

int32_t BpsOf(speed_t code) {
  for (const TermiosSpeed& s : kSpeeds) {
    if (s.code == code) return s.bps;
  }
  return 9600;
}

bool SameFile(int a, int b) {
  struct stat sa, sb;
  if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino && sa.st_rdev == sb.st_rdev;
}

void ClearNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

// Makes a blocking descriptor non-blocking for the guard's life and blocking again after,
// keeping errno as the guarded call left it. A descriptor already non-blocking, or one whose
// flags cannot be switched, is left as it is.
class NonBlockingFor {
 public:
  explicit NonBlockingFor(int fd) : fd_(fd), flags_(fcntl(fd, F_GETFL)) {
    switched_ =
        flags_ >= 0 && !(flags_ & O_NONBLOCK) && fcntl(fd_, F_SETFL, flags_ | O_NONBLOCK) == 0;
  }
  ~NonBlockingFor() {
    if (!switched_) return;
    const int saved_errno = errno;
    fcntl(fd_, F_SETFL, flags_);
    errno = saved_errno;
  }
  NonBlockingFor(const NonBlockingFor&) = delete;
  NonBlockingFor& operator=(const NonBlockingFor&) = delete;

 private:
  int fd_;
  int flags_;
  bool switched_ = false;
};

bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

// What every kind of line shares: the descriptors, and the send loop with its waits.
class FdLine : public SerialDevice {
 public:
  FdLine(int read_fd, int write_fd, bool owned)
      : read_fd_(read_fd), write_fd_(write_fd), owned_(owned) {
    child_fd_ = (read_fd == write_fd || SameFile(read_fd, write_fd)) ? read_fd : -1;
  }
  ~FdLine() override { CloseDescriptors(); }

  void Configure(int32_t speed, int data_bits, int parity, int stop_bits) override {}

  size_t Read(uint8_t* buf, size_t max) override {
    if (closed_ || max == 0 || !Readable(read_fd_)) return 0;
    ssize_t n = read(read_fd_, buf, max);
    return n > 0 ? static_cast<size_t>(n) : 0;
  }

  void Write(const uint8_t* data, size_t n) override {
    // Without carrier what the line takes at once still goes (a BBS's hang-up signal leaves the
    // line open); only the waits below stop.
    if (closed_ || n == 0) return;
    size_t done = 0;
    Ms waited{0};
    while (done < n) {
      auto start = SteadyClock::now();
      pollfd p{write_fd_, POLLOUT, 0};
      int ready = poll(&p, 1, kWaitSliceMs);
      if (ready > 0 && (p.revents & POLLOUT)) {
        ssize_t sent = SendSome(data + done, std::min(n - done, ChunkLimit()));
        if (sent > 0) {
          done += static_cast<size_t>(sent);
          waited = Ms{0};  // every byte gets the whole budget
          continue;
        }
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
          return DropOutput();  // the line is gone
        }
      } else if (ready > 0 && (p.revents & (POLLERR | POLLNVAL))) {
        return DropOutput();
      }
      if (!Carrier() || !KeepWaiting()) return DropOutput();
      WhileSendWaits();
      if (BudgetApplies()) {
        waited += std::chrono::duration_cast<Ms>(SteadyClock::now() - start);
        if (waited >= kSendBudget) return DropOutput();
      }
    }
    WaitUntilSent();
  }

  bool Carrier() override {
    if (closed_ || HangupSignalled()) return false;
    pollfd p{read_fd_, 0, 0};
    return !(poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)));
  }

  bool HandlesXonXoff() const override { return false; }

  void Close() override {
    if (closed_) return;
    closed_ = true;
    CloseDescriptors();
  }

  int InputFd() const override { return closed_ ? -1 : read_fd_; }
  int ChildFd() const override { return closed_ ? -1 : child_fd_; }

 protected:
  // Sends what it can of data now; -1 with errno as write sets it.
  virtual ssize_t SendSome(const uint8_t* data, size_t n) { return write(write_fd_, data, n); }
  // False while the wait is one that has no time limit (an XOFF hold).
  virtual bool BudgetApplies() { return true; }
  // The most one write may hand the descriptor once it reports room: a screen goes out in one
  // write wherever that cannot block past the waits above.
  virtual size_t ChunkLimit() const { return kChunk; }
  // Throws away output still queued below us.
  virtual void DropOutput() {}
  // Returns once the bytes handed to the device have left it.
  virtual void WaitUntilSent() {}
  // Runs on every slice of a send's wait for room.
  virtual void WhileSendWaits() {}

  void CloseDescriptors() {
    if (!owned_) return;
    owned_ = false;
    if (read_fd_ >= 0) close(read_fd_);
    if (write_fd_ >= 0 && write_fd_ != read_fd_) close(write_fd_);
  }

  int read_fd_;
  int write_fd_;
  int child_fd_;
  bool owned_;
  bool closed_ = false;
};

class TtyLine final : public FdLine {
 public:
  TtyLine(int read_fd, int write_fd, bool owned) : FdLine(read_fd, write_fd, owned) {
    int bits = 0;
    modem_lines_ = ioctl(read_fd_, TIOCMGET, &bits) == 0;
    char name[64];
    if (ttyname_r(read_fd_, name, sizeof name) == 0 && std::strncmp(name, "/dev/pts/", 9) == 0) {
      modem_lines_ = false;  // a pty slave: its carrier is the master side being open
    }
    termios tio{};
    if (tcgetattr(read_fd_, &tio) != 0) return;
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD | CRTSCTS;
    tio.c_cflag &= ~(HUPCL | CSTOPB | PARENB | PARODD | CSIZE);
    tio.c_cflag |= CS8;
    tio.c_iflag |= IXON | IXANY;  // the tty layer takes XON/XOFF and holds output for them
    tio.c_iflag &= ~IXOFF;
    tio.c_cc[VSTART] = 0x11;
    tio.c_cc[VSTOP] = 0x13;
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    tcsetattr(read_fd_, TCSANOW, &tio);
  }

  void Configure(int32_t speed, int data_bits, int parity, int stop_bits) override {
    termios tio{};
    if (closed_ || tcgetattr(read_fd_, &tio) != 0) return;
    if (speed > 0) {
      speed_t code = NearestTermiosSpeed(speed).code;
      cfsetispeed(&tio, code);
      cfsetospeed(&tio, code);
    }
    if (std::optional<tcflag_t> format = LineFormatFlags(data_bits, parity, stop_bits)) {
      tio.c_cflag = (tio.c_cflag & ~kLineFormatMask) | *format;
    }
    tcsetattr(read_fd_, TCSANOW, &tio);
  }

  bool Carrier() override {
    if (closed_ || HangupSignalled()) return false;
    if (!modem_lines_) return FdLine::Carrier();
    int bits = 0;
    return ioctl(read_fd_, TIOCMGET, &bits) == 0 && (bits & TIOCM_CAR);
  }

  bool HandlesXonXoff() const override { return true; }

  size_t Read(uint8_t* buf, size_t max) override {
    const size_t held = std::min(max, held_.size());
    std::copy_n(held_.begin(), held, buf);
    held_.erase(0, held);
    return held + FdLine::Read(buf + held, max - held);
  }

  void Close() override {
    if (closed_) return;
    termios tio{};
    if (tcgetattr(read_fd_, &tio) == 0) {
      tio.c_cflag &= ~HUPCL;  // DTR stays raised for the BBS
      tcsetattr(read_fd_, TCSANOW, &tio);
    }
    int rts = TIOCM_RTS;
    ioctl(read_fd_, TIOCMBIC, &rts);  // fails on a pty, which has no RTS
    FdLine::Close();
  }

 protected:
  // The write itself never blocks. Between the poll that found room and the write, the tty can
  // stop taking output (an XOFF from the caller, a far side that stops reading, CTS), and a
  // write held in the kernel takes no input meanwhile: the caller's bytes, the one that ends
  // the hold among them, then fill the tty and wait for a door that waits for them. Only this
  // write is non-blocking; the line stays blocking for the programs run on it.
  ssize_t SendSome(const uint8_t* data, size_t n) override {
    const NonBlockingFor nonblocking(write_fd_);
    return write(write_fd_, data, n);
  }

  // A serial port's transmit buffer may be nearly full even when it reports room: there a
  // screen goes in pieces the buffer is sure to take, so that each piece is paced by the wait.
  size_t ChunkLimit() const override { return modem_lines_ ? kChunk : kWholeWrite; }

  // With CTS up, a send that makes no progress is held by XOFF; a pty cannot tell, and an XOFF
  // hold there is taken to be what stops it.
  bool BudgetApplies() override {
    if (!modem_lines_) return false;
    int bits = 0;
    return ioctl(read_fd_, TIOCMGET, &bits) == 0 && !(bits & TIOCM_CTS);
  }

  void DropOutput() override { tcflush(read_fd_, TCOFLUSH); }

  // While output is held, what the caller sends is still taken off the tty, as the PC's receive
  // interrupt takes it during a hold: the tty sees XON and the byte that ends an XOFF hold only
  // once its input buffer has room, and a caller who flooded it after an XOFF would otherwise
  // hold the door's output for good. Beyond kHeldInput bytes new input is lost, as in a full ring.
  void WhileSendWaits() override {
    uint8_t buf[256];
    while (size_t n = FdLine::Read(buf, sizeof buf)) {
      held_.append(reinterpret_cast<const char*>(buf), std::min(n, kHeldInput - held_.size()));
    }
  }

  // Waits out the output queue at the line's pace, still watching carrier and the budget.
  void WaitUntilSent() override {
    int32_t bps = 0;
    Ms waited{0};
    int last = -1;
    for (;;) {
      int queued = 0;
      if (ioctl(write_fd_, TIOCOUTQ, &queued) != 0 || queued <= 0) break;  // a pty never queues
      if (!Carrier() || !KeepWaiting()) return DropOutput();
      if (bps == 0) {
        termios tio{};
        bps = tcgetattr(read_fd_, &tio) == 0 ? BpsOf(cfgetospeed(&tio)) : 9600;
      }
      if (queued != last) waited = Ms{0};
      last = queued;
      Ms slice{std::clamp<int64_t>(int64_t{queued} * 10000 / bps, 1, kWaitSliceMs)};
      std::this_thread::sleep_for(slice);
      WhileSendWaits();
      if (BudgetApplies()) {
        waited += slice;
        if (waited >= kSendBudget) return DropOutput();
      }
    }
    if (!modem_lines_) return;
    // The last bytes in the UART; tcdrain could wait without end with CTS down.
    int bits = 0;
    if (ioctl(read_fd_, TIOCMGET, &bits) == 0 && (bits & TIOCM_CTS)) tcdrain(write_fd_);
  }

 private:
  bool modem_lines_ = false;
  std::string held_;  // taken off the tty while a send waited, for the next Read
};

class SocketLine final : public FdLine {
 public:
  using FdLine::FdLine;

  size_t Read(uint8_t* buf, size_t max) override {
    if (closed_ || max == 0 || peer_closed_) return 0;
    ssize_t n = recv(read_fd_, buf, max, MSG_DONTWAIT);
    if (n == 0) peer_closed_ = true;
    return n > 0 ? static_cast<size_t>(n) : 0;
  }

  // Connected until the far side has closed and everything it sent before has been read.
  bool Carrier() override {
    if (closed_ || peer_closed_ || HangupSignalled()) return false;
    pollfd p{read_fd_, POLLIN | POLLRDHUP, 0};
    if (poll(&p, 1, 0) <= 0) return true;
    if (p.revents & (POLLERR | POLLNVAL)) return false;
    uint8_t byte;
    ssize_t n = recv(read_fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n > 0) return true;  // unread bytes come before the end
    bool waiting = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
    if (waiting && !(p.revents & POLLHUP)) return true;
    peer_closed_ = true;
    return false;
  }

 protected:
  ssize_t SendSome(const uint8_t* data, size_t n) override {
    return send(write_fd_, data, n, MSG_NOSIGNAL | MSG_DONTWAIT);
  }
  size_t ChunkLimit() const override { return kWholeWrite; }

 private:
  bool peer_closed_ = false;
};

// The keywords of a line name ("stdio", "fd:", "telnet:", "connect:") in any letter case.
bool HasKeyword(const std::string& line_name, std::string_view keyword, bool whole) {
  if (line_name.size() < keyword.size() || (whole && line_name.size() != keyword.size()))
    return false;
  return strncasecmp(line_name.c_str(), keyword.data(), keyword.size()) == 0;
}

bool IsSocket(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

std::unique_ptr<SerialDevice> LineOn(int read_fd, int write_fd, bool owned) {
  if (IsSocket(read_fd)) return NewSocketLine(read_fd, write_fd, owned);
  if (isatty(read_fd)) return NewTtyLine(read_fd, write_fd, owned);
  return std::make_unique<FdLine>(read_fd, write_fd, owned);
}

// A child's line that is the device's own descriptor.
class PlainChildLine final : public ChildLine {
 public:
  explicit PlainChildLine(int fd) : fd_(fd) {}
  int Fd() const override { return fd_; }

 private:
  int fd_;
};

constexpr std::string_view kConnectKeyword = "connect:";
// How long a connection to the BBS's port may take to be accepted.
constexpr int kConnectTimeoutMs = 10000;

// The address a "connect:" line name leads to; nullopt when the name is not one, is malformed,
// or leads off this machine.
std::optional<sockaddr_storage> ConnectAddress(const std::string& line_name) {
  std::optional<ConnectTarget> target = ParseConnectLine(line_name);
  if (!target || !target->loopback) return std::nullopt;
  sockaddr_storage address{};
  std::string host = target->host;
  if (strcasecmp(host.c_str(), "localhost") == 0) host = "127.0.0.1";
  auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
  if (inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(target->port);
  } else if (inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(target->port);
  } else {
    return std::nullopt;
  }
  return address;
}

// Connects to the port a BBS listens on for the door (ENiGMA's socket I/O) and gives the
// connection as a raw socket line: the BBS has done the telnet with the caller already.
std::unique_ptr<SerialDevice> ConnectLine(const std::string& line_name) {
  std::optional<sockaddr_storage> address = ConnectAddress(line_name);
  if (!address) return nullptr;
  const socklen_t size = address->ss_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
  int fd = socket(address->ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  int result = connect(fd, reinterpret_cast<const sockaddr*>(&*address), size);
  if (result != 0 && errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    int error = 0;
    socklen_t length = sizeof error;
    if (poll(&p, 1, kConnectTimeoutMs) == 1 &&
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) {
      result = 0;
    }
  }
  if (result != 0) {
    close(fd);
    return nullptr;
  }
  ClearNonBlocking(fd);  // shared with transfer programs, which need blocking I/O
  return NewSocketLine(fd, fd, true);
}

}  // namespace

std::optional<ConnectTarget> ParseConnectLine(const std::string& line_name) {
  if (!HasKeyword(line_name, kConnectKeyword, false)) return std::nullopt;
  std::string_view rest = std::string_view(line_name).substr(kConnectKeyword.size());
  const size_t colon = rest.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view host = rest.substr(0, colon);
  std::string_view port_text = rest.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  unsigned port = 0;
  auto [end, err] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  if (host.empty() || port_text.empty() || err != std::errc() ||
      end != port_text.data() + port_text.size() || port == 0 || port > 65535) {
    return std::nullopt;
  }
  ConnectTarget target{std::string(host), static_cast<uint16_t>(port), false};
  in_addr v4{};
  in6_addr v6{};
  if (strcasecmp(target.host.c_str(), "localhost") == 0) {
    target.loopback = true;
  } else if (inet_pton(AF_INET, target.host.c_str(), &v4) == 1) {
    target.loopback = (ntohl(v4.s_addr) >> 24) == 127;
  } else if (inet_pton(AF_INET6, target.host.c_str(), &v6) == 1) {
    target.loopback = IN6_IS_ADDR_LOOPBACK(&v6);
  }
  return target;
}

std::unique_ptr<ChildLine> SerialDevice::OpenChildLine() {
  return std::make_unique<PlainChildLine>(ChildFd());
}

TermiosSpeed NearestTermiosSpeed(int32_t bps) {
  const TermiosSpeed* best = &kSpeeds[0];
  for (const TermiosSpeed& s : kSpeeds) {
    if (s.bps >= bps) {
      // Between best (below) and s (above): nearer by ratio, bps^2 against their product.
      double below = best->bps, above = s.bps, want = bps;
      return (best->bps < bps && want * want < below * above) ? *best : s;
    }
    best = &s;
  }
  return *best;
}

std::optional<tcflag_t> LineFormatFlags(int data_bits, int parity, int stop_bits) {
  constexpr tcflag_t kDataBits[] = {CS5, CS6, CS7, CS8};
  constexpr tcflag_t kParity[] = {0, PARENB, PARENB | PARODD};  // none, even, odd
  if (data_bits < 5 || data_bits > 8 || parity < 0 || parity > 2 || stop_bits < 1 ||
      stop_bits > 2) {
    return std::nullopt;
  }
  return kDataBits[data_bits - 5] | kParity[parity] | (stop_bits == 2 ? CSTOPB : 0);
}

std::unique_ptr<SerialDevice> NewTtyLine(int read_fd, int write_fd, bool owned) {
  return std::make_unique<TtyLine>(read_fd, write_fd, owned);
}

std::unique_ptr<SerialDevice> NewSocketLine(int read_fd, int write_fd, bool owned) {
  return std::make_unique<SocketLine>(read_fd, write_fd, owned);
}

std::unique_ptr<SerialDevice> OpenLineName(const std::string& line_name) {
  if (HasKeyword(line_name, "stdio", true)) {
    ClearNonBlocking(0);
    ClearNonBlocking(1);
    return LineOn(0, 1, false);
  }
  const bool telnet = HasKeyword(line_name, "telnet:", false);
  if (telnet || HasKeyword(line_name, "fd:", false)) {
    int fd = -1;
    const char* first = line_name.data() + (telnet ? 7 : 3);
    const char* last = line_name.data() + line_name.size();
    auto [end, err] = std::from_chars(first, last, fd);
    if (err != std::errc() || end != last || first == last || fd < 0) return nullptr;
    if (fcntl(fd, F_GETFD) < 0) return nullptr;
    // Handed down by the BBS for the door alone: a program the door runs gets the line on its
    // standard streams only, never this descriptor.
    if (fd > STDERR_FILENO) fcntl(fd, F_SETFD, FD_CLOEXEC);
    ClearNonBlocking(fd);  // shared with transfer programs, which need blocking I/O
    if (telnet && IsSocket(fd) && TelnetAvailable()) return NewTelnetLine(fd, false);
    return LineOn(fd, fd, false);
  }
  if (HasKeyword(line_name, kConnectKeyword, false)) return ConnectLine(line_name);
  if (line_name.empty()) return nullptr;
  // Without O_NONBLOCK, opening a serial port waits for carrier until CLOCAL is set.
  int fd = open(line_name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  auto line = LineOn(fd, fd, true);
  ClearNonBlocking(fd);
  return line;
}

std::string ComPortLineName(int port) {
  if (port < 1 || port > 4) return "";
  std::string name = "BOARDKEEP_COM" + std::to_string(port);
  const char* line_name = std::getenv(name.c_str());
  if (line_name != nullptr && line_name[0] != '\0') return line_name;
  return "/dev/ttyS" + std::to_string(port - 1);
}

std::unique_ptr<SerialDevice> OpenComPort(int port) {
  if (port < 1 || port > 4) return nullptr;
  return OpenLineName(ComPortLineName(port));
}

}  // namespace bk
