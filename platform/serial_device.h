// The caller's line: a serial port, a pty, or a descriptor handed down by the BBS. The door's
// driver (door/runtime/serial_port) keeps the ring buffer and the XOFF rules on top of this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace bk {

// How long a send may wait for CTS or the transmitter, in ticks of the PC clock (about two
// minutes); what is left unsent then is dropped.
constexpr int kSendBudgetTicks = 2160;

// The line as a child program (a transfer program) gets it while it runs: Fd() is its standard
// input and output. Destroying the object gives the line back to the door.
class ChildLine {
 public:
  virtual ~ChildLine() = default;
  // -1: the child keeps the door's own standard input and output.
  virtual int Fd() const = 0;
};

class SerialDevice {
 public:
  virtual ~SerialDevice() = default;

  // Sets the line speed (bits per second) and format: data bits 5-8, parity 0 none, 1 even,
  // 2 odd, stop bits 1-2. A speed of 0 leaves the speed as it is.
  virtual void Configure(int32_t speed, int data_bits, int parity, int stop_bits) = 0;

  // Moves whatever the caller has sent into buf without waiting; returns the byte count (0 when
  // nothing is there or the line is gone).
  virtual size_t Read(uint8_t* buf, size_t max) = 0;

  // Sends all n bytes and returns once they have left the device. Waits with the line's flow
  // control (CTS; XOFF where the device's own tty layer honours it) while carrier is present,
  // within a budget of kSendBudgetTicks for a wait that CTS or the transmitter causes; what
  // cannot be sent by then is dropped. Without carrier nothing waits: what the line takes at
  // once is sent, the rest dropped.
  virtual void Write(const uint8_t* data, size_t n) = 0;

  // The modem's data carrier detect; for a pty, that its far side is open; for a socket, that
  // it is connected.
  virtual bool Carrier() = 0;

  // True when XON and XOFF from the caller are consumed below this interface (a tty with IXON):
  // they never arrive through Read and output is held for them. False: the driver does it.
  virtual bool HandlesXonXoff() const = 0;

  // Leaves the line for the BBS: DTR stays raised, RTS is cleared.
  virtual void Close() = 0;

  // The descriptor to poll for input, -1 when there is none.
  virtual int InputFd() const = 0;
  // The descriptor a child program gets as its standard input and output, -1 when none. A line
  // on the door's own standard input and output that are two different files gives -1 too:
  // the child then keeps the door's, which are the line.
  virtual int ChildFd() const = 0;

  // Readies the line for a child program. A line whose bytes pass as they are gives ChildFd();
  // a telnet line gives the child a pty of its own and pumps between it and the socket, with the
  // telnet escaping, until the returned object is destroyed.
  virtual std::unique_ptr<ChildLine> OpenChildLine();

  // While on, what the caller sends is passed as it came, line ends included, as a transfer's
  // bytes are (a telnet line keeps the CR LF and CR NUL of a caller who sends binary); the door
  // turns it on while it relays the caller to another board. Lines that change nothing ignore it.
  virtual void SetPassThrough(bool on) {}

  // Asked by Write on every slice of a wait for the line (an XOFF hold, CTS, the transmitter):
  // false gives the send up at once, what is unsent dropped as after a hang-up. Without one, a
  // send waits as the line's flow control says.
  virtual void SetSendWaitCheck(std::function<bool()> keep_waiting) {
    keep_waiting_ = std::move(keep_waiting);
  }

 protected:
  bool KeepWaiting() const { return !keep_waiting_ || keep_waiting_(); }

 private:
  std::function<bool()> keep_waiting_;
};

// A "connect:HOST:PORT" line name taken apart: HOST is a numeric IPv4 or IPv6 address (the
// latter also in brackets) or "localhost"; `loopback` says whether it is this machine's own
// (127.0.0.0/8, ::1, localhost), the only place such a line connects to. nullopt when the name is
// not of that form or its port is not 1-65535.
struct ConnectTarget {
  std::string host;
  uint16_t port;
  bool loopback;
};
std::optional<ConnectTarget> ParseConnectLine(const std::string& line_name);

// Opens the line for COM port n (1-4): the environment variable BOARDKEEP_COMn names a device
// path (default /dev/ttyS0 .. /dev/ttyS3), "fd:N" (an already open descriptor), "telnet:N" (an
// open socket on which the door speaks telnet) or "stdio" (the door's standard input and
// output), or any other line name OpenLineName takes. Returns nullptr when the line cannot be
// opened.
std::unique_ptr<SerialDevice> OpenComPort(int port);
// The line name OpenComPort opens for port n: BOARDKEEP_COMn, else the default device; "" for a
// port outside 1-4.
std::string ComPortLineName(int port);
// Opens a line from a line name as BOARDKEEP_COMn holds it. "telnet:N" on a descriptor that is
// open but not a socket opens it as "fd:N" would. "connect:HOST:PORT" connects to a port that a
// BBS listens on for the door, on this machine only, and sends raw bytes on the connection (the
// BBS relays them to the caller and does the telnet itself); nullptr when HOST is not loopback or
// nothing accepts within 10 seconds.
std::unique_ptr<SerialDevice> OpenLineName(const std::string& line_name);

}  // namespace bk
