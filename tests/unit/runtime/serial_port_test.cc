// The line driver: the line control value, the receive ring, the XON/XOFF rule on a line
// without a tty layer, the output buffer and where it is flushed, carrier and closing.
#include "door/runtime/serial_port.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "door/runtime/call_state.h"
#include "door/runtime/chat.h"
#include "door/runtime/environment.h"
#include "door/runtime/input.h"
#include "door/runtime/local_screen.h"
#include "door/runtime/output.h"
#include "door/runtime/prompts.h"
#include "platform/line_devices.h"
#include "platform/telnet_line.h"
#include "platform/testing/pty_pair.h"
#include "tests/unit/case_name.h"
#include "tests/unit/door_test.h"

namespace bk {
namespace {

TEST(SerialRegistersTest, LineControl) {
  EXPECT_EQ(0x03, LineControlFor(8, 0, 1));
  EXPECT_EQ(0x1A, LineControlFor(7, 1, 1));
  EXPECT_EQ(0x0F, LineControlFor(8, 2, 2));
  EXPECT_EQ(0x00, LineControlFor(5, 0, 1));
  for (auto [bits, parity, stop] :
       {std::tuple{4, 0, 1}, {9, 0, 1}, {8, 3, 1}, {8, -1, 1}, {8, 0, 0}, {8, 0, 3}}) {
    EXPECT_EQ(-1, LineControlFor(bits, parity, stop)) << bits << parity << stop;
  }
}

class SerialPortTest : public DoorTest {};

TEST_F(SerialPortTest, OpenPortUsesTheEnvironmentsLines) {
  std::vector<int> asked;
  FakeSerialDevice* opened = nullptr;
  Env.open_line = [&](int n) {
    asked.push_back(n);
    auto device = std::make_unique<FakeSerialDevice>();
    opened = device.get();
    return std::unique_ptr<SerialDevice>(std::move(device));
  };
  OpenPort(0);
  OpenPort(5);
  EXPECT_TRUE(asked.empty());
  EXPECT_FALSE(PortOpen());
  EXPECT_FALSE(CarrierPresent());

  OpenPort(3);
  EXPECT_EQ(std::vector<int>{3}, asked);
  ASSERT_TRUE(PortOpen());
  EXPECT_TRUE(CarrierPresent());
  OpenPort(2);  // already open
  EXPECT_EQ(std::vector<int>{3}, asked);

  ConfigurePort(19200, 8, 0, 1);
  EXPECT_EQ(19200, opened->speed);
  EXPECT_EQ(8, opened->data_bits);
  ConfigurePort(0, 7, 1, 2);  // speed 0 keeps the speed
  EXPECT_EQ(19200, opened->speed);
  EXPECT_EQ(7, opened->data_bits);
  EXPECT_EQ(1, opened->parity);
  EXPECT_EQ(2, opened->stop_bits);
  ConfigurePort(2400, 9, 0, 1);  // a bad format keeps the format in force
  EXPECT_EQ(2400, opened->speed);
  EXPECT_EQ(7, opened->data_bits);
  EXPECT_EQ(2, opened->stop_bits);

  ClosePort();
  EXPECT_FALSE(PortOpen());
  EXPECT_FALSE(CarrierPresent());
}

TEST_F(SerialPortTest, NoLineMeansNoPort) {
  Env.open_line = [](int) { return std::unique_ptr<SerialDevice>(); };
  OpenPort(1);
  EXPECT_FALSE(PortOpen());
  SendByte('x');
  RemoteWrite("nothing");
  EXPECT_FALSE(ReceiveReady());
  EXPECT_EQ(255, ReceiveByte());
  EXPECT_EQ(-1, LineInputFd());
  ClosePort();
}

TEST_F(SerialPortTest, ClosingHandsTheLineBack) {
  int closes_a = 0, closes_b = 0;
  auto a = std::make_unique<TtyLikeDevice>();
  a->closes = &closes_a;
  auto b = std::make_unique<TtyLikeDevice>();
  b->closes = &closes_b;
  AttachLine(std::move(a));
  AttachLine(std::move(b));  // replacing a line closes the old one
  EXPECT_EQ(1, closes_a);
  EXPECT_EQ(0, closes_b);
  ClosePort();
  EXPECT_EQ(1, closes_b);
  EXPECT_FALSE(PortOpen());
  EXPECT_FALSE(CarrierPresent());
  ClosePort();  // nothing open: nothing happens
  EXPECT_EQ(1, closes_b);
}

TEST_F(SerialPortTest, ReceiveRingKeepsOrderAndNeverLooksEmptyWhenFull) {
  GoRemote();
  EXPECT_FALSE(ReceiveReady());
  EXPECT_EQ(255, ReceiveByte());
  EXPECT_EQ(255, ReceiveByte());

  std::string flood;
  for (int i = 0; i < 1100; ++i) flood += static_cast<char>('A' + i % 26);
  line_->Feed(flood);
  ASSERT_TRUE(ReceiveReady());
  std::string got;
  while (ReceiveReady()) got += static_cast<char>(ReceiveByte());
  // 1023 bytes fit; the later ones were lost, the waiting ones kept.
  EXPECT_EQ(flood.substr(0, kReceiveBufferSize - 1), got);

  // Round and round the ring: order survives the wrap of both indexes.
  std::string sent, read;
  for (int round = 0; round < 10; ++round) {
    std::string part(700, static_cast<char>('a' + round));
    sent += part;
    line_->Feed(part);
    for (int i = 0; i < 700; ++i) read += static_cast<char>(ReceiveByte());
  }
  EXPECT_EQ(sent, read);
  EXPECT_EQ(255, ReceiveByte());
}

TEST_F(SerialPortTest, XonXoffAreConsumedAndHoldOutput) {
  GoRemote();
  line_->Feed("a\x13");
  ASSERT_TRUE(ReceiveReady());
  EXPECT_TRUE(XoffHeld());
  EXPECT_EQ('a', ReceiveByte());
  EXPECT_FALSE(ReceiveReady());

  // The caller resumes after a few waits; nothing may leave before that.
  int waits = 0;
  std::string sent_while_held;
  clock_.on_wait = [&] {
    if (++waits == 5) {
      sent_while_held = line_->sent;
      line_->Feed("\x11");
    }
  };
  RemoteWrite("held ");
  RemoteWrite("text");
  EXPECT_EQ(0, waits);  // buffered: the hold is met at the flush
  FlushOutput();
  EXPECT_EQ(5, waits);
  EXPECT_EQ("", sent_while_held);
  EXPECT_EQ("held text", TakeSent());
  EXPECT_FALSE(XoffHeld());
  EXPECT_FALSE(ReceiveReady());  // XON never reaches the door

  // Any other byte also releases the hold, and is kept as input.
  line_->Feed("\x13");
  waits = 0;
  clock_.on_wait = [&] {
    if (++waits == 3) line_->Feed("k");
  };
  SendByte('!');
  FlushOutput();
  EXPECT_EQ(3, waits);
  EXPECT_EQ("!", TakeSent());
  EXPECT_EQ('k', ReceiveByte());
}

TEST_F(SerialPortTest, CarrierLossEndsTheHoldAtOnce) {
  GoRemote();
  line_->Feed("\x13");
  clock_.on_wait = [&] { line_->carrier = false; };
  RemoteWrite("lost");
  FlushOutput();
  EXPECT_EQ("", TakeSent());
  EXPECT_FALSE(CarrierPresent());
  EXPECT_EQ(0u, PendingOutput());
}

TEST_F(SerialPortTest, OutputCollectsAndLeavesInOneWritePerFlush) {
  auto device = std::make_unique<TtyLikeDevice>();
  TtyLikeDevice* tty = device.get();
  AttachLine(std::move(device));
  RemoteWrite("one write, ");
  RemoteWrite("");
  RemoteWrite("not one a piece");
  SendByte('x');
  EXPECT_TRUE(tty->writes.empty());
  EXPECT_EQ(27u, PendingOutput());
  FlushOutput();
  FlushOutput();  // nothing left: no write
  ASSERT_EQ(1u, tty->writes.size());
  EXPECT_EQ("one write, not one a piecex", tty->writes[0]);

  // A long run with no wait goes out each time the buffer has passed the threshold, in order.
  tty->writes.clear();
  std::string all;
  for (int i = 0; i < 100; ++i) {
    std::string piece(100, static_cast<char>('a' + i % 26));
    all += piece;
    RemoteWrite(piece);
  }
  ASSERT_EQ(2u, tty->writes.size());
  for (const std::string& w : tty->writes) {
    EXPECT_GE(w.size(), kFlushThreshold);
    EXPECT_LT(w.size(), kFlushThreshold + 100);
  }
  FlushOutput();
  std::string joined;
  for (const std::string& w : tty->writes) joined += w;
  EXPECT_EQ(all, joined);

  // Where the tty layer handles flow control, whatever arrives is input as it is.
  tty->incoming = "\x13q";
  EXPECT_EQ(0x13, ReceiveByte());
  EXPECT_EQ('q', ReceiveByte());
  EXPECT_FALSE(XoffHeld());
}

TEST_F(SerialPortTest, SendingTakesInWhatTheCallerSent) {
  // A tty line's flow control acts on a received byte only once the tty layer has taken it in:
  // each send first takes the line's bytes into the ring, as the receive interrupt would.
  auto device = std::make_unique<TtyLikeDevice>();
  TtyLikeDevice* tty = device.get();
  AttachLine(std::move(device));
  tty->incoming = "typed ahead";
  RemoteWrite("long output");
  FlushOutput();
  EXPECT_EQ("", tty->incoming);
  ASSERT_EQ(1u, tty->writes.size());
  std::string got;
  while (ReceiveReady()) got += static_cast<char>(ReceiveByte());
  EXPECT_EQ("typed ahead", got);
  // With bytes already waiting in the ring, a send still takes in the newer ones behind them.
  tty->incoming = "12";
  RemoteWrite("a");
  FlushOutput();
  tty->incoming = "34";
  SendByte('b');
  FlushOutput();
  EXPECT_EQ("", tty->incoming);
  got.clear();
  while (ReceiveReady()) got += static_cast<char>(ReceiveByte());
  EXPECT_EQ("1234", got);
}

// Every wait of the door, and the handing of the line to a program or back to the BBS, finds
// the caller's screen already sent: nothing of it leaves before, all of it leaves there.
struct WaitCase {
  const char* wait;
  std::function<void()> run;
  std::string typed_ahead{};    // from the caller before the door gets there
  std::string typed_at_wait{};  // from the caller during the first wait
};
const WaitCase kWaitCases[] = {
    {"IdleWait", [] { IdleWait(50); }},
    {"Delay", [] { Delay(250); }},
    {"GetKey waiting", [] { EXPECT_EQ('k', GetKey()); }, "", "k"},
    // A key typed ahead is no wait: the screen leaves at the wait for the key after it.
    {"GetKey typed ahead",
     [] {
       EXPECT_EQ('k', GetKey());
       EXPECT_EQ('j', GetKey());
     },
     "k", "j"},
    {"PausePrompt", [] { PausePrompt(); }, "", " "},
    {"DetectAnsi's probe", [] { EXPECT_FALSE(DetectAnsi()); }},
    {"DosShell", [] { DosShell(); }},
    {"ClosePort", [] { ClosePort(); }},
};

class OutputAtWaitTest : public SerialPortTest, public testing::WithParamInterface<WaitCase> {};

TEST_P(OutputAtWaitTest, OutputIsFlushedAtTheWait) {
  const WaitCase& c = GetParam();
  GoRemote();
  Call.LogonTime = clock_.SecondsSinceMidnight();
  const std::string screen = "\x1b[2J\x1b[0;1;33;40mA screen\r\n" + std::string(300, '-');
  DoorWrite(screen);
  EXPECT_EQ("", line_->sent);
  EXPECT_EQ(screen.size(), PendingOutput());

  // What the line held when the door first waited, or when a program got the line.
  std::optional<std::string> at_wait;
  auto first_wait = [&] {
    if (at_wait) return;
    at_wait = line_->sent;
    line_->Feed(c.typed_at_wait);
  };
  clock_.on_wait = first_wait;
  programs_.on_run = [&](const FakePrograms::Call&) { first_wait(); };
  line_->Feed(c.typed_ahead);
  c.run();
  if (!at_wait) at_wait = line_->sent;  // no wait at all: the port was closed
  EXPECT_EQ(0u, at_wait->find(screen)) << *at_wait;
  clock_.on_wait = nullptr;
  programs_.on_run = nullptr;
  ClosePort();
}

INSTANTIATE_TEST_SUITE_P(Waits, OutputAtWaitTest, testing::ValuesIn(kWaitCases),
                         [](const testing::TestParamInfo<WaitCase>& param_info) {
                           return CaseName(param_info.param.wait);
                         });

TEST_F(SerialPortTest, WhatALineDropsDuringAFlushIsNeverSentAgain) {
  // The send budget ran out halfway: the rest of that screen is gone, the next one goes whole.
  auto device = std::make_unique<NarrowDevice>();
  NarrowDevice* line = device.get();
  AttachLine(std::move(device));
  Call.BaudRate = 2400;
  line->room = 10;
  RemoteWrite("0123456789");
  RemoteWrite("ABCDEF");
  FlushOutput();
  EXPECT_EQ("0123456789", line->sent);
  EXPECT_EQ(0u, PendingOutput());
  line->room = 100;
  RemoteWrite("next");
  FlushOutput();
  EXPECT_EQ("0123456789next", line->sent);
  EXPECT_EQ(2, line->writes);
}

TEST_F(SerialPortTest, CarrierLostDuringAFlushEndsTheCallAtTheKeyWait) {
  auto device = std::make_unique<NarrowDevice>();
  NarrowDevice* line = device.get();
  AttachLine(std::move(device));
  Call.BaudRate = 2400;
  Call.LogonTime = clock_.SecondsSinceMidnight();
  line->room = 10;
  line->hang_up_when_full = true;
  DoorWrite("0123456789 and the rest of the menu");
  EXPECT_EQ(0, RunUntilEnd([] { GetKey(); }));
  EXPECT_EQ("0123456789", line->sent);
  EXPECT_NE(std::string::npos,
            LocalScreen.DebugDump().find("Loss of Carrier Detected!  Returning to BBS!"));
  ClosePort();
  EXPECT_EQ("0123456789", line->sent);
}

// Buffered output on a telnet line is escaped as it always was: 255 doubled, in order, once.
TEST_F(SerialPortTest, TelnetEscapingOfBufferedOutput) {
  if (!TelnetAvailable()) GTEST_SKIP() << "built without libtelnet";
  int fds[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, fds));
  AttachLine(NewTelnetLine(fds[0], true));
  Call.BaudRate = 38400;
  auto take = [&] {
    std::string got;
    char buf[4096];
    ssize_t n;
    while ((n = recv(fds[1], buf, sizeof buf, MSG_DONTWAIT)) > 0) got.append(buf, n);
    return got;
  };
  EXPECT_NE("", take());  // the door's own option requests, sent at once
  RemoteWrite("a\xff");
  RemoteWrite("b");
  RemoteWrite("\xff\xff");
  EXPECT_EQ("", take());
  FlushOutput();
  EXPECT_EQ(
      "a\xff\xff"
      "b\xff\xff\xff\xff",
      take());
  ClosePort();
  close(fds[1]);
}

// On a pty the tty layer does the XOFF hold: a screen buffered and flushed in one write waits
// whole for XON and then arrives once, in order; a hang-up during the hold ends the flush.
class PtySerialPortTest : public SerialPortTest {
 protected:
  void Hold() {
    ASSERT_GE(pty_.master(), 0);
    AttachLine(OpenLineName(pty_.slave_path()));
    ASSERT_TRUE(PortOpen());
    Call.BaudRate = 38400;
    pty_.Send("\x13");
    // The tty layer takes the XOFF in a moment of its own: then the line reports no room.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      pollfd p{LineInputFd(), POLLOUT, 0};
      if (poll(&p, 1, 10) == 0) break;
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "XOFF never held the line";
    }
  }
  // A screen far past the flush threshold, each line numbered so that order shows.
  static std::string BigScreen() {
    std::string screen;
    for (int i = 0; i < 500; ++i) screen += "\x1b[0;1;36;40mLine " + std::to_string(i) + "\r\n";
    return screen + "END";
  }

  PtyPair pty_;
};

TEST_F(PtySerialPortTest, XoffHoldsAFlushUntilXon) {
  Hold();
  const std::string screen = BigScreen();
  ASSERT_GT(screen.size(), 2 * kFlushThreshold);
  std::atomic<bool> done{false};
  std::thread door([&] {
    DoorWrite(screen);
    FlushOutput();
    done = true;
  });
  EXPECT_EQ("", pty_.Receive(std::chrono::milliseconds(300)));
  EXPECT_FALSE(done);
  pty_.Send("\x11");
  EXPECT_EQ(screen, pty_.ReceiveUntil("END", std::chrono::seconds(20)));
  door.join();
  EXPECT_TRUE(done);
  EXPECT_FALSE(ReceiveReady());  // XOFF and XON never reach the door
}

// Held in the kernel, a flush still runs the call's limits: with the caller's time used up it
// gives up, drops what is unsent (XON then brings nothing), and a later flush does not wait.
TEST_F(PtySerialPortTest, AHeldFlushGivesUpWhenTheTimeIsUsedUp) {
  Hold();
  Call.TimeLimit = 1;
  Call.LogonTime = TimeOfDay() - 61;
  std::atomic<int> flushes{0};
  std::thread door([&] {
    DoorWrite(BigScreen());
    FlushOutput();
    ++flushes;
    DoorWrite("after the limit");
    FlushOutput();
    ++flushes;
  });
  // A generous bound against a hang; a hang-up frees the door should the limit not.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (flushes < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const bool gave_up = flushes == 2;
  if (!gave_up) pty_.CloseMaster();
  door.join();
  ASSERT_TRUE(gave_up) << "the held flush outlived the caller's time";
  ASSERT_NE(nullptr, SendLimitPassed());
  EXPECT_STREQ("Sorry, your time has expired!", SendLimitPassed());
  EXPECT_EQ(0u, PendingOutput());
  pty_.Send("\x11");
  EXPECT_EQ("", pty_.Receive(std::chrono::milliseconds(300)));
}

TEST_F(PtySerialPortTest, HangUpDuringAHeldFlushEndsIt) {
  Hold();
  std::thread door([&] {
    DoorWrite(BigScreen());
    FlushOutput();
  });
  EXPECT_EQ("", pty_.Receive(std::chrono::milliseconds(300)));
  pty_.CloseMaster();
  door.join();  // a flush that outlived the hang-up would hang here
  EXPECT_FALSE(CarrierPresent());
  EXPECT_EQ(0u, PendingOutput());
}

}  // namespace
}  // namespace bk
