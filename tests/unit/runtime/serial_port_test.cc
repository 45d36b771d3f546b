// The line driver: the PC register values, the receive ring, the XON/XOFF rule on a line
// without a tty layer, synchronous sending, carrier and closing.
#include "door/runtime/serial_port.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "door/runtime/call_state.h"
#include "door/runtime/environment.h"
#include "tests/unit/door_test.h"

namespace bk {
namespace {

TEST(SerialRegistersTest, PortAddresses) {
  struct Case {
    int port, irq;
    PortAddress want;
  };
  const Case cases[] = {
      {1, 0, {0x3F8, 0x0C, 0x10, false}}, {2, 0, {0x2F8, 0x0B, 0x08, false}},
      {3, 0, {0x3E8, 0x0C, 0x10, false}}, {4, 0, {0x2E8, 0x0B, 0x08, false}},
      {1, 5, {0x3F8, 0x0D, 0x20, false}}, {2, 7, {0x2F8, 0x0F, 0x80, false}},
      {1, 10, {0x3F8, 0x72, 0x04, true}}, {4, 8, {0x2E8, 0x70, 0x01, true}},
      {3, 15, {0x3E8, 0x77, 0x80, true}}, {2, 2, {0x2F8, 0x0A, 0x04, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "port " << c.port << " irq " << c.irq);
    PortAddress got = PortAddressFor(c.port, c.irq);
    EXPECT_EQ(c.want.base, got.base);
    EXPECT_EQ(c.want.vector, got.vector);
    EXPECT_EQ(c.want.mask, got.mask);
    EXPECT_EQ(c.want.slave, got.slave);
  }
}

TEST(SerialRegistersTest, Divisors) {
  const std::pair<int32_t, uint16_t> cases[] = {
      {2400, 48}, {9600, 12}, {19200, 6}, {38400, 3}, {115200, 1}, {14400, 8}, {300, 384}, {0, 0},
  };
  for (auto [speed, divisor] : cases) EXPECT_EQ(divisor, DivisorFor(speed)) << speed;
}

TEST(SerialRegistersTest, LineControlAndFifo) {
  EXPECT_EQ(0x03, LineControlFor(8, 0, 1));
  EXPECT_EQ(0x1A, LineControlFor(7, 1, 1));
  EXPECT_EQ(0x0F, LineControlFor(8, 2, 2));
  EXPECT_EQ(0x00, LineControlFor(5, 0, 1));
  for (auto [bits, parity, stop] :
       {std::tuple{4, 0, 1}, {9, 0, 1}, {8, 3, 1}, {8, -1, 1}, {8, 0, 0}, {8, 0, 3}}) {
    EXPECT_EQ(-1, LineControlFor(bits, parity, stop)) << bits << parity << stop;
  }
  const std::pair<int, uint8_t> fifo[] = {{1, 0x01}, {4, 0x41}, {8, 0x81}, {14, 0xC1},
                                          {0, 0x00}, {2, 0x00}, {16, 0x00}};
  for (auto [level, value] : fifo) EXPECT_EQ(value, FifoControlFor(level)) << level;
}

// Counts the device writes and keeps XON/XOFF for a tty layer below it.
class TtyLikeDevice final : public SerialDevice {
 public:
  void Configure(int32_t, int, int, int) override {}
  size_t Read(uint8_t* buf, size_t max) override {
    size_t n = std::min(max, incoming.size());
    std::copy_n(incoming.begin(), n, buf);
    incoming.erase(0, n);
    return n;
  }
  void Write(const uint8_t* data, size_t n) override {
    writes.emplace_back(reinterpret_cast<const char*>(data), n);
  }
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
  RemoteWrite("held text");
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
  EXPECT_EQ("!", TakeSent());
  EXPECT_EQ('k', ReceiveByte());
}

TEST_F(SerialPortTest, CarrierLossEndsTheHoldAtOnce) {
  GoRemote();
  line_->Feed("\x13");
  clock_.on_wait = [&] { line_->carrier = false; };
  RemoteWrite("lost");
  EXPECT_EQ("", TakeSent());
  EXPECT_FALSE(CarrierPresent());
}

TEST_F(SerialPortTest, RemoteWriteHandsTheWholeTextOver) {
  auto device = std::make_unique<TtyLikeDevice>();
  TtyLikeDevice* tty = device.get();
  AttachLine(std::move(device));
  RemoteWrite("one write, not one a byte");
  RemoteWrite("");
  SendByte('x');
  ASSERT_EQ(2u, tty->writes.size());
  EXPECT_EQ("one write, not one a byte", tty->writes[0]);
  EXPECT_EQ("x", tty->writes[1]);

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
  EXPECT_EQ("", tty->incoming);
  ASSERT_EQ(1u, tty->writes.size());
  std::string got;
  while (ReceiveReady()) got += static_cast<char>(ReceiveByte());
  EXPECT_EQ("typed ahead", got);
  // With bytes already waiting in the ring, a send still takes in the newer ones behind them.
  tty->incoming = "12";
  RemoteWrite("a");
  tty->incoming = "34";
  SendByte('b');
  EXPECT_EQ("", tty->incoming);
  got.clear();
  while (ReceiveReady()) got += static_cast<char>(ReceiveByte());
  EXPECT_EQ("1234", got);
}

}  // namespace
}  // namespace bk
