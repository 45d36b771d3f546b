// The kinds of caller's line behind OpenLineName, for code that builds on one (a telnet layer
// over a socket line) and for tests of the speed choice.
#pragma once

#include <termios.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "platform/serial_device.h"

namespace bk {

struct TermiosSpeed {
  int32_t bps;
  speed_t code;  // B2400, B19200, ...
};
// The standard termios speed nearest to bps (> 0), nearest by ratio; a tie goes to the faster.
TermiosSpeed NearestTermiosSpeed(int32_t bps);

// The c_cflag bits of a line format (data bits 5-8, parity 0 none / 1 even / 2 odd, stop bits
// 1-2) within kLineFormatMask; nullopt when an argument is out of range.
constexpr tcflag_t kLineFormatMask = CSIZE | CSTOPB | PARENB | PARODD;
std::optional<tcflag_t> LineFormatFlags(int data_bits, int parity, int stop_bits);

// A tty line (serial port or pty slave) on read_fd/write_fd (usually one descriptor). Sets the
// device raw with XON/XOFF handled by the tty layer. `owned`: Close and the destructor close it.
std::unique_ptr<SerialDevice> NewTtyLine(int read_fd, int write_fd, bool owned);
// A connected stream socket: carrier is the connection, XON/XOFF arrive as bytes.
std::unique_ptr<SerialDevice> NewSocketLine(int read_fd, int write_fd, bool owned);
// A connected stream socket that carries telnet: the door's bytes go through a TelnetFilter, and
// a child program gets a pty of its own that is pumped to the socket while it runs. The door's
// requests for its options are sent at once.
std::unique_ptr<SerialDevice> NewTelnetLine(int fd, bool owned);
// Starts a thread that runs `body`, as std::thread does, and like it throws std::system_error
// when no thread can be had. The telnet line above starts its pumps' threads with std::thread;
// a test hands this one a starter of its own.
using ThreadStarter = std::function<std::thread(std::function<void()> body)>;
std::unique_ptr<SerialDevice> NewTelnetLine(int fd, bool owned, ThreadStarter start_thread);

}  // namespace bk
