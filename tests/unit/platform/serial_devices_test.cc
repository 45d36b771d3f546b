// The caller's line on real descriptors: a pty standing in for the modem, and socket pairs.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "platform/hangup_signals.h"
#include "platform/line_devices.h"
#include "platform/programs.h"
#include "platform/testing/pty_pair.h"

namespace bk {
namespace {

using std::chrono::milliseconds;
constexpr milliseconds kPatience{5000};  // only ever waited out when something is broken

void WriteText(SerialDevice& line, const std::string& text) {
  line.Write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Reads from the line until `want` bytes came or the patience ran out.
std::string ReadText(SerialDevice& line, size_t want) {
  std::string got;
  auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (got.size() < want && std::chrono::steady_clock::now() < deadline) {
    pollfd p{line.InputFd(), POLLIN, 0};
    poll(&p, 1, 50);
    uint8_t buf[256];
    size_t n = line.Read(buf, sizeof buf);
    got.append(reinterpret_cast<char*>(buf), n);
  }
  return got;
}

// True once the tty layer has taken the XOFF: the slave then offers no room for output.
bool WaitOutputStopped(int slave_fd) {
  auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{slave_fd, POLLOUT, 0};
    if (poll(&p, 1, 0) == 0) return true;
    std::this_thread::sleep_for(milliseconds(2));
  }
  return false;
}

// True once thread `tid` of this process sleeps in the kernel (a write held in its wait for
// room), as /proc/self/task/TID/stat shows it.
bool WaitThreadSleeping(pid_t tid) {
  const std::string stat_path = "/proc/self/task/" + std::to_string(tid) + "/stat";
  auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(stat_path);
    std::string stat_line;
    std::getline(in, stat_line);
    // "tid (comm) S ...": the state follows the last ')'.
    const size_t paren = stat_line.rfind(')');
    if (paren != std::string::npos && paren + 2 < stat_line.size() && stat_line[paren + 2] == 'S') {
      return true;
    }
    std::this_thread::sleep_for(milliseconds(2));
  }
  return false;
}

TEST(NearestTermiosSpeedTest, PicksTheNearestStandardSpeed) {
  struct Case {
    int32_t bps;
    int32_t want_bps;
    speed_t want_code;
  };
  const Case cases[] = {
      {2400, 2400, B2400},          {9600, 9600, B9600},    {14400, 19200, B19200},
      {28800, 38400, B38400},       {33600, 38400, B38400}, {31200, 38400, B38400},
      {12000, 9600, B9600},         {57600, 57600, B57600}, {115200, 115200, B115200},
      {200000, 230400, B230400},    {1, 50, B50},           {300, 300, B300},
      {9000000, 4000000, B4000000}, {1200, 1200, B1200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bps);
    TermiosSpeed s = NearestTermiosSpeed(c.bps);
    EXPECT_EQ(c.want_bps, s.bps);
    EXPECT_EQ(c.want_code, s.code);
  }
}

class PtyLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GE(pty_.master(), 0);
    line_ = OpenLineName(pty_.slave_path());
    ASSERT_NE(nullptr, line_);
  }

  termios SlaveTermios() {
    termios tio{};
    EXPECT_EQ(0, tcgetattr(line_->InputFd(), &tio));
    return tio;
  }

  PtyPair pty_;
  std::unique_ptr<SerialDevice> line_;
};

TEST_F(PtyLineTest, CarriesBytesBothWaysRaw) {
  EXPECT_TRUE(line_->HandlesXonXoff());
  EXPECT_TRUE(line_->Carrier());
  EXPECT_EQ(line_->InputFd(), line_->ChildFd());

  // Every byte value but XON and XOFF passes unchanged: no echo, no CR/LF translation.
  std::string all;
  for (int b = 0; b < 256; ++b) {
    if (b != 0x11 && b != 0x13) all += static_cast<char>(b);
  }
  pty_.Send(all);
  EXPECT_EQ(all, ReadText(*line_, all.size()));
  WriteText(*line_, all);
  EXPECT_EQ(all, pty_.ReceiveUntil(all, kPatience));
  EXPECT_EQ("", pty_.Receive(milliseconds(50)));  // nothing echoed back
}

TEST_F(PtyLineTest, SetsTheTtyUpForTheDoor) {
  termios tio = SlaveTermios();
  EXPECT_TRUE(tio.c_iflag & IXON);
  EXPECT_TRUE(tio.c_iflag & IXANY);
  EXPECT_FALSE(tio.c_iflag & IXOFF);
  EXPECT_TRUE(tio.c_cflag & CLOCAL);
  EXPECT_FALSE(tio.c_cflag & HUPCL);
  EXPECT_FALSE(tio.c_lflag & (ICANON | ECHO | ISIG));
  EXPECT_FALSE(tio.c_oflag & OPOST);
  EXPECT_EQ(static_cast<tcflag_t>(CS8), tio.c_cflag & CSIZE);
  EXPECT_FALSE(tio.c_cflag & (PARENB | CSTOPB));
  // The line must stay blocking for transfer programs run on it, also once the door has sent
  // on it (each send is non-blocking only while it writes).
  EXPECT_FALSE(fcntl(line_->InputFd(), F_GETFL) & O_NONBLOCK);
  WriteText(*line_, "sent");
  EXPECT_FALSE(fcntl(line_->InputFd(), F_GETFL) & O_NONBLOCK);
}

TEST(LineFormatFlagsTest, FormatBitsAndRangeChecks) {
  EXPECT_EQ(tcflag_t{CS8}, LineFormatFlags(8, 0, 1));
  EXPECT_EQ(tcflag_t{CS7 | PARENB | CSTOPB}, LineFormatFlags(7, 1, 2));
  EXPECT_EQ(tcflag_t{CS5 | PARENB | PARODD}, LineFormatFlags(5, 2, 1));
  EXPECT_EQ(tcflag_t{CS6}, LineFormatFlags(6, 0, 1));
  for (auto [bits, parity, stop] :
       {std::array{4, 0, 1}, std::array{9, 0, 1}, std::array{8, 3, 1}, std::array{8, -1, 1},
        std::array{8, 0, 0}, std::array{8, 0, 3}}) {
    EXPECT_EQ(std::nullopt, LineFormatFlags(bits, parity, stop)) << bits << parity << stop;
  }
}

// A pty keeps 8 bits without parity whatever it is told; speed and stop bits it keeps.
TEST_F(PtyLineTest, ConfigureSetsSpeedAndFormat) {
  line_->Configure(14400, 8, 0, 2);
  termios tio = SlaveTermios();
  EXPECT_EQ(static_cast<speed_t>(B19200), cfgetospeed(&tio));
  EXPECT_EQ(static_cast<speed_t>(B19200), cfgetispeed(&tio));
  EXPECT_TRUE(tio.c_cflag & CSTOPB);

  line_->Configure(2400, 8, 0, 1);
  tio = SlaveTermios();
  EXPECT_EQ(static_cast<speed_t>(B2400), cfgetospeed(&tio));
  EXPECT_FALSE(tio.c_cflag & CSTOPB);

  // Speed 0 keeps the speed; a format out of range keeps the format.
  line_->Configure(0, 9, 0, 2);
  line_->Configure(0, 8, 3, 2);
  termios after = SlaveTermios();
  EXPECT_EQ(static_cast<speed_t>(B2400), cfgetospeed(&after));
  EXPECT_EQ(tio.c_cflag, after.c_cflag);
}

TEST_F(PtyLineTest, XoffHoldsOutputUntilXonAndNeverReachesTheDoor) {
  pty_.Send("\x13");
  ASSERT_TRUE(WaitOutputStopped(line_->InputFd()));
  std::thread writer([&] { WriteText(*line_, "held text"); });
  EXPECT_EQ("", pty_.Receive(milliseconds(300)));
  pty_.Send("\x11");
  EXPECT_EQ("held text", pty_.ReceiveUntil("held text", kPatience));
  writer.join();

  pty_.Send("z");
  EXPECT_EQ("z", ReadText(*line_, 1));
  uint8_t buf[16];
  EXPECT_EQ(0u, line_->Read(buf, sizeof buf));
}

TEST_F(PtyLineTest, AnyByteAfterXoffResumesAndIsReceived) {
  pty_.Send("\x13");
  ASSERT_TRUE(WaitOutputStopped(line_->InputFd()));
  std::thread writer([&] { WriteText(*line_, "resumed"); });
  EXPECT_EQ("", pty_.Receive(milliseconds(200)));
  pty_.Send("x");
  EXPECT_EQ("resumed", pty_.ReceiveUntil("resumed", kPatience));
  writer.join();
  EXPECT_EQ("x", ReadText(*line_, 1));
}

// A caller who sends a long run without reading meets a door sending a long screen: the send
// must keep taking the caller's bytes while it waits for room, or each side waits for the other
// for good. The door keeps the first bytes, in order.
TEST_F(PtyLineTest, LongSendKeepsTakingACallerWhoSendsWithoutReading) {
  const std::string screen(256 * 1024, 's');
  std::thread sender([&] { WriteText(*line_, screen); });

  const std::string typed(256 * 1024, 'k');
  int master = pty_.master();
  ASSERT_EQ(0, fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK));
  size_t sent = 0;
  auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (sent < typed.size() && std::chrono::steady_clock::now() < deadline) {
    pollfd p{master, POLLOUT, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    ssize_t n = write(master, typed.data() + sent, std::min<size_t>(4096, typed.size() - sent));
    if (n > 0) sent += static_cast<size_t>(n);
  }
  EXPECT_EQ(typed.size(), sent) << "the door stopped taking input";

  std::string received;
  deadline = std::chrono::steady_clock::now() + kPatience;
  while (received.size() < screen.size() && std::chrono::steady_clock::now() < deadline) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char buf[65536];
    ssize_t n = read(master, buf, sizeof buf);
    if (n > 0) received.append(buf, static_cast<size_t>(n));
  }
  if (received.size() < screen.size()) pty_.CloseMaster();  // ends a send still stuck
  sender.join();
  EXPECT_EQ(screen.size(), received.size());
  EXPECT_EQ(std::string(64, 'k'), ReadText(*line_, 64).substr(0, 64));
}

TEST_F(PtyLineTest, CarrierGoesWithTheFarSide) {
  EXPECT_TRUE(line_->Carrier());
  pty_.CloseMaster();
  EXPECT_FALSE(line_->Carrier());
  WriteText(*line_, "nobody listens");  // returns instead of waiting
  uint8_t buf[16];
  EXPECT_EQ(0u, line_->Read(buf, sizeof buf));
}

TEST_F(PtyLineTest, XoffHoldEndsWhenCarrierDrops) {
  pty_.Send("\x13");
  ASSERT_TRUE(WaitOutputStopped(line_->InputFd()));
  std::atomic<pid_t> writer_tid{0};
  std::atomic<bool> writer_returned{false};
  std::thread writer([&] {
    writer_tid = gettid();
    WriteText(*line_, "never sent");
    writer_returned = true;
  });
  auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (writer_tid == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  EXPECT_TRUE(WaitThreadSleeping(writer_tid)) << "the write never reached its wait";
  EXPECT_FALSE(writer_returned) << "the write returned while output was held";
  pty_.CloseMaster();
  writer.join();  // hangs here if the hold outlives carrier
  EXPECT_FALSE(line_->Carrier());
}

TEST_F(PtyLineTest, CloseClearsHupclAndLetsGoOfTheLine) {
  int fd = open(pty_.slave_path().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  termios tio{};
  tcgetattr(fd, &tio);
  tio.c_cflag |= HUPCL;
  tcsetattr(fd, TCSANOW, &tio);
  line_->Close();
  EXPECT_EQ(-1, line_->InputFd());
  EXPECT_FALSE(line_->Carrier());
  tcgetattr(fd, &tio);
  EXPECT_FALSE(tio.c_cflag & HUPCL);
  close(fd);
}

TEST_F(PtyLineTest, ChildProgramUsesTheLineAsItsStdio) {
  pty_.Send("abc");
  auto programs = NewPosixPrograms();
  EXPECT_EQ(0, programs->Run("/usr/bin/head", {"-c", "3"}, line_->ChildFd()));
  EXPECT_EQ("abc", pty_.ReceiveUntil("abc", kPatience));
}

class SocketLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_));
    line_ = OpenLineName("fd:" + std::to_string(fds_[0]));
    ASSERT_NE(nullptr, line_);
  }
  void TearDown() override {
    line_.reset();
    close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
  }
  void PeerSend(const std::string& s) {
    ASSERT_EQ(ssize_t(s.size()), write(fds_[1], s.data(), s.size()));
  }
  std::string PeerReceive() {
    char buf[256];
    pollfd p{fds_[1], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(kPatience.count())) <= 0) return "";
    ssize_t n = read(fds_[1], buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
  }

  int fds_[2] = {-1, -1};
  std::unique_ptr<SerialDevice> line_;
};

TEST_F(SocketLineTest, PassesXonXoffToTheDriverAndBytesBothWays) {
  EXPECT_FALSE(line_->HandlesXonXoff());
  EXPECT_EQ(fds_[0], line_->InputFd());
  EXPECT_EQ(fds_[0], line_->ChildFd());
  PeerSend(
      "a\x13"
      "b\x11");
  EXPECT_EQ(
      "a\x13"
      "b\x11",
      ReadText(*line_, 4));
  WriteText(*line_, "hello");
  EXPECT_EQ("hello", PeerReceive());
}

TEST_F(SocketLineTest, CarrierLastsUntilTheLastBytesAreRead) {
  EXPECT_TRUE(line_->Carrier());
  PeerSend("bye");
  shutdown(fds_[1], SHUT_RDWR);
  close(fds_[1]);
  fds_[1] = -1;
  EXPECT_TRUE(line_->Carrier());
  EXPECT_EQ("bye", ReadText(*line_, 3));
  EXPECT_FALSE(line_->Carrier());
  WriteText(*line_, "gone");  // no SIGPIPE, no wait
  EXPECT_FALSE(line_->Carrier());
}

// A BBS's SIGHUP or SIGTERM reads as a lost carrier on every kind of line, so every wait of the
// door ends the call through its carrier-loss path.
TEST(HangupSignalTest, SignalDropsCarrierOnEveryLine) {
  PtyPair pty;
  ASSERT_GE(pty.master(), 0);
  int sockets[2], pipe_fds[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, sockets));
  ASSERT_EQ(0, pipe(pipe_fds));
  std::unique_ptr<SerialDevice> lines[] = {OpenLineName(pty.slave_path()),
                                           NewSocketLine(sockets[0], sockets[0], false),
                                           OpenLineName("fd:" + std::to_string(pipe_fds[0]))};
  for (int sig : {SIGHUP, SIGTERM}) {
    SCOPED_TRACE(sig);
    CatchHangupSignals();
    for (auto& line : lines) {
      ASSERT_NE(nullptr, line);
      EXPECT_TRUE(line->Carrier());
    }
    ASSERT_EQ(0, raise(sig));  // caught: the test goes on
    EXPECT_TRUE(HangupSignalled());
    for (auto& line : lines) EXPECT_FALSE(line->Carrier());
    // The line itself is still open: what the door sends on its way out reaches the far side.
    WriteText(*lines[0], "bye");
    EXPECT_EQ("bye", pty.ReceiveUntil("bye", std::chrono::seconds(5)));
    ResetHangupSignals();
  }
  for (auto& line : lines) line.reset();
  for (int fd : {sockets[0], sockets[1], pipe_fds[0], pipe_fds[1]}) close(fd);
}

// A descriptor the BBS hands down is the door's alone: a program the door runs never gets it.
TEST(LineNameTest, HandedDownDescriptorIsClosedOnExec) {
  int fds[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, fds));
  ASSERT_EQ(0, fcntl(fds[0], F_GETFD) & FD_CLOEXEC);
  auto line = OpenLineName("fd:" + std::to_string(fds[0]));
  ASSERT_NE(nullptr, line);
  EXPECT_NE(0, fcntl(fds[0], F_GETFD) & FD_CLOEXEC);
  line.reset();
  close(fds[0]);
  close(fds[1]);
}

TEST(LineNameTest, RejectsWhatCannotBeALine) {
  for (const char* line_name :
       {"", "fd:", "fd:x", "fd:-1", "fd:12a", "fd:987654", "/nonexistent/tty"}) {
    SCOPED_TRACE(line_name);
    EXPECT_EQ(nullptr, OpenLineName(line_name));
  }
  EXPECT_EQ(nullptr, OpenComPort(0));
  EXPECT_EQ(nullptr, OpenComPort(5));
}

TEST(LineNameTest, ComPortTakesItsDeviceFromTheEnvironment) {
  PtyPair pty;
  ASSERT_GE(pty.master(), 0);
  setenv("BOARDKEEP_COM3", pty.slave_path().c_str(), 1);
  auto line = OpenComPort(3);
  unsetenv("BOARDKEEP_COM3");
  ASSERT_NE(nullptr, line);
  EXPECT_TRUE(line->HandlesXonXoff());
  WriteText(*line, "com3");
  EXPECT_EQ("com3", pty.ReceiveUntil("com3", kPatience));
}

TEST(LineNameTest, InheritedDescriptorIsMadeBlockingForChildren) {
  int fds[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds));
  auto line = OpenLineName("FD:" + std::to_string(fds[0]));
  ASSERT_NE(nullptr, line);
  EXPECT_FALSE(fcntl(fds[0], F_GETFL) & O_NONBLOCK);
  line.reset();
  EXPECT_GE(fcntl(fds[0], F_GETFD), 0);  // an inherited descriptor stays open
  close(fds[0]);
  close(fds[1]);
}

TEST(LineNameTest, StdioReadsZeroAndWritesOne) {
  int fds[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, fds));
  int saved_in = dup(0), saved_out = dup(1);
  dup2(fds[0], 0);
  dup2(fds[0], 1);
  auto line = OpenLineName("STDIO");
  bool opened = line != nullptr;
  int child_fd = opened ? line->ChildFd() : -2;
  if (opened) WriteText(*line, "out");
  line.reset();
  dup2(saved_in, 0);
  dup2(saved_out, 1);
  close(saved_in);
  close(saved_out);
  ASSERT_TRUE(opened);
  EXPECT_EQ(0, child_fd);
  char buf[8] = {};
  EXPECT_EQ(3, read(fds[1], buf, sizeof buf));
  EXPECT_EQ("out", std::string(buf));
  close(fds[0]);
  close(fds[1]);
}

// A loopback listener standing for a BBS that waits for the door to connect to it.
class Listener {
 public:
  explicit Listener(int family) {
    fd_ = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_storage address{};
    socklen_t size = 0;
    if (family == AF_INET) {
      auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
      v4->sin_family = AF_INET;
      v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      size = sizeof *v4;
    } else {
      auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
      v6->sin6_family = AF_INET6;
      v6->sin6_addr = in6addr_loopback;
      size = sizeof *v6;
    }
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(fd_, 1) != 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size)) {
      return;
    }
    port_ = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&address)->sin_port
                                    : reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
  }
  ~Listener() {
    if (fd_ >= 0) close(fd_);
  }
  int port() const { return port_; }
  // The accepted connection, -1 when none came.
  int Accept() {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(kPatience.count())) <= 0) return -1;
    return accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  }
  // Closes the listening socket, so that nothing accepts on its port any more.
  void Stop() {
    close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST(ConnectLineTest, ParsesHostAndPortAndTellsLoopbackApart) {
  const struct {
    const char* name;
    bool parsed;
    const char* host;
    int port;
    bool loopback;
  } cases[] = {
      {"connect:127.0.0.1:2001", true, "127.0.0.1", 2001, true},
      {"CONNECT:127.8.9.10:65535", true, "127.8.9.10", 65535, true},
      {"connect:localhost:23", true, "localhost", 23, true},
      {"connect:[::1]:4000", true, "::1", 4000, true},
      {"connect:::1:4000", true, "::1", 4000, true},
      {"connect:192.168.1.5:23", true, "192.168.1.5", 23, false},
      {"connect:128.0.0.1:23", true, "128.0.0.1", 23, false},
      {"connect:bbs.example.org:23", true, "bbs.example.org", 23, false},
      {"connect:[::ffff:127.0.0.1]:23", true, "::ffff:127.0.0.1", 23, false},
      {"connect:127.0.0.1", false, "", 0, false},
      {"connect:127.0.0.1:", false, "", 0, false},
      {"connect::23", false, "", 0, false},
      {"connect:127.0.0.1:0", false, "", 0, false},
      {"connect:127.0.0.1:65536", false, "", 0, false},
      {"connect:127.0.0.1:23x", false, "", 0, false},
      {"fd:3", false, "", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<ConnectTarget> target = ParseConnectLine(c.name);
    ASSERT_EQ(c.parsed, target.has_value());
    if (!target) continue;
    EXPECT_EQ(c.host, target->host);
    EXPECT_EQ(c.port, target->port);
    EXPECT_EQ(c.loopback, target->loopback);
  }
}

TEST(ConnectLineTest, ConnectsToTheListenerAndCarriesRawBytes) {
  for (int family : {AF_INET, AF_INET6}) {
    SCOPED_TRACE(family == AF_INET ? "IPv4" : "IPv6");
    Listener bbs(family);
    if (family == AF_INET6 && bbs.port() == 0) continue;  // no IPv6 loopback on this machine
    ASSERT_NE(0, bbs.port());
    const std::string host = family == AF_INET ? "127.0.0.1" : "[::1]";
    auto line = OpenLineName("connect:" + host + ":" + std::to_string(bbs.port()));
    ASSERT_NE(nullptr, line);
    const int peer = bbs.Accept();
    ASSERT_GE(peer, 0);
    EXPECT_FALSE(line->HandlesXonXoff());
    EXPECT_EQ(line->InputFd(), line->ChildFd());
    // Blocking, as a transfer program run on it needs; not passed on to one by itself.
    EXPECT_FALSE(fcntl(line->ChildFd(), F_GETFL) & O_NONBLOCK);
    EXPECT_NE(0, fcntl(line->ChildFd(), F_GETFD) & FD_CLOEXEC);
    WriteText(*line, "\xff\n\x80");  // as they are: no telnet, no line-end change
    char buf[8] = {};
    pollfd p{peer, POLLIN, 0};
    ASSERT_EQ(1, poll(&p, 1, static_cast<int>(kPatience.count())));
    EXPECT_EQ(3, read(peer, buf, sizeof buf));
    EXPECT_EQ("\xff\n\x80", std::string(buf));
    ASSERT_EQ(2, write(peer, "\x13k", 2));
    EXPECT_EQ("\x13k", ReadText(*line, 2));
    EXPECT_TRUE(line->Carrier());
    close(peer);
    EXPECT_FALSE(line->Carrier());
    line->Close();  // the door's end goes with it
  }
}

TEST(ConnectLineTest, RefusesWhatIsNotAListenerOnThisMachine) {
  Listener gone(AF_INET);
  const int port = gone.port();
  ASSERT_NE(0, port);
  gone.Stop();
  for (const std::string& line_name :
       {"connect:127.0.0.1:" + std::to_string(port), std::string("connect:10.0.0.1:23"),
        std::string("connect:bbs.example.org:23"), std::string("connect:127.0.0.1")}) {
    SCOPED_TRACE(line_name);
    EXPECT_EQ(nullptr, OpenLineName(line_name));
  }
}

}  // namespace
}  // namespace bk
