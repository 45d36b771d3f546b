// A tty line whose caller sent XOFF into an input buffer already full, then more bytes: the tty
// takes the XOFF at once but the byte that ends the hold only when its buffer has room. A send
// that waits must keep taking input, or the hold lasts until the caller hangs up.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/line_devices.h"

namespace bk {
namespace {

using Clock_ = std::chrono::steady_clock;

// Reads the pty's master until `text` has arrived or 5 s have passed.
std::string ReceiveUntil(int master, const std::string& text) {
  std::string got;
  const auto deadline = Clock_::now() + std::chrono::seconds(5);
  while (got.find(text) == std::string::npos && Clock_::now() < deadline) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char buf[256];
    ssize_t n = read(master, buf, sizeof buf);
    if (n > 0) got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

TEST(TtyLineXoffFloodTest, HoldAfterAFloodEndsWithTheNextByte) {
  int master = -1, slave = -1;
  ASSERT_EQ(0, openpty(&master, &slave, nullptr, nullptr, nullptr));
  std::unique_ptr<SerialDevice> line = NewTtyLine(slave, slave, true);
  // More than the tty's input buffer holds, then XOFF and the byte that should release it.
  const std::string flood = std::string(6000, 'a') + "\x13" + "x";
  ASSERT_EQ(static_cast<ssize_t>(flood.size()), write(master, flood.data(), flood.size()));

  std::thread sender([&line] {
    const std::string text = "hello";
    line->Write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  });
  const std::string got = ReceiveUntil(master, "hello");
  EXPECT_NE(std::string::npos, got.find("hello")) << "the send stayed held";

  // The caller's bytes come first, in order, whether the send took them during the hold or the
  // tty still holds them; the XOFF never reaches the door.
  uint8_t buf[64];
  ASSERT_EQ(sizeof buf, line->Read(buf, sizeof buf));
  EXPECT_EQ(std::string(64, 'a'), std::string(reinterpret_cast<char*>(buf), sizeof buf));
  close(master);  // a sender still held ends with the carrier
  sender.join();
}

}  // namespace
}  // namespace bk
