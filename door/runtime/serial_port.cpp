// The door's driver for the caller's line: the receive ring filled by polling the device, the
// XON/XOFF rule where the device has no tty layer of its own, carrier, and the output buffer
// that goes to the line in one write at every flush.
#include "door/runtime/serial_port.h"

#include "door/runtime/environment.h"
#include "door/runtime/local_screen.h"
#include "door/runtime/runtime_state.h"

namespace bk {
namespace {

constexpr uint8_t kXon = 0x11;
constexpr uint8_t kXoff = 0x13;
// One poll reads at most this many chunks, so a flooding line cannot hold the door in a poll.
constexpr int kMaxReadsPerPoll = 64;
constexpr int kHoldWaitMs = 100;

DriverState& D = Runtime.line;
SendWaitCheck send_wait_check = nullptr;

// Every slice of a send's wait for the line: the sysop's screen stays current, and the call's
// limits run. False gives the send up.
bool KeepSendWaiting() {
  if (Env.console != nullptr) Env.console->Present(LocalScreen);
  if (D.limit_passed != nullptr) return false;
  if (send_wait_check == nullptr) return true;
  const bool starts = !D.send_waiting;
  D.send_waiting = true;
  D.limit_passed = send_wait_check(starts);
  return D.limit_passed == nullptr;
}

void StoreReceived(uint8_t b) {
  int next = (D.head + 1) % kReceiveBufferSize;
  if (next == D.tail) return;  // full: the new byte is lost, the waiting ones stay
  D.ring[D.head] = b;
  D.head = next;
}

// The receive interrupt's rule for a line without a tty layer: XOFF holds, XON releases, both
// are consumed; any other byte also releases.
void ReceiveWithFlowControl(uint8_t b) {
  if (b == kXoff) {
    D.xoff_held = true;
  } else if (b == kXon) {
    D.xoff_held = false;
  } else {
    D.xoff_held = false;
    StoreReceived(b);
  }
}

// Waits while the caller holds output with XOFF; ends on XON, any other byte, carrier loss, or
// a limit of the call running out (false).
bool WaitWhileHeld() {
  PollReceive();
  while (D.xoff_held && D.device->Carrier()) {
    if (!KeepSendWaiting()) return false;
    if (Env.clock != nullptr) Env.clock->WaitForInput({D.device->InputFd()}, kHoldWaitMs);
    PollReceive();
  }
  return true;
}

}  // namespace

int LineControlFor(int data_bits, int parity, int stop_bits) {
  if (data_bits < 5 || data_bits > 8 || parity < 0 || parity > 2 || stop_bits < 1 ||
      stop_bits > 2) {
    return -1;
  }
  constexpr int kParityBits[3] = {0x00, 0x18, 0x08};  // none, even, odd
  return (data_bits - 5) + (stop_bits == 2 ? 0x04 : 0) + kParityBits[parity];
}

void OpenPort(int16_t port) {
  if (D.device != nullptr || port < 1 || port > 4 || !Env.open_line) return;
  std::unique_ptr<SerialDevice> device = Env.open_line(port);
  if (device != nullptr) AttachLine(std::move(device));
}

void OpenNamedLine(const std::string& line_name) {
  if (D.device != nullptr || line_name.empty() || !Env.open_line_name) return;
  std::unique_ptr<SerialDevice> device = Env.open_line_name(line_name);
  if (device != nullptr) AttachLine(std::move(device));
}

void AttachLine(std::unique_ptr<SerialDevice> device) {
  if (D.device != nullptr) {
    FlushOutput();
    D.device->Close();
  }
  D.pending.clear();
  D.retired.reset();
  D.device = std::move(device);
  D.head = D.tail = 0;
  D.xoff_held = false;
  D.format = LineFormat{};
  D.limit_passed = nullptr;
  D.device->SetSendWaitCheck(KeepSendWaiting);
}

void ClosePort() {
  if (D.device == nullptr) return;
  FlushOutput();
  D.device->Close();
  D.retired = std::move(D.device);
  // Without a port the ring stays empty, and no send waits.
  D.head = D.tail = 0;
  D.xoff_held = false;
  D.limit_passed = nullptr;
}

bool PortOpen() { return D.device != nullptr; }

void ConfigurePort(int32_t speed, int16_t data_bits, int16_t parity, int16_t stop_bits) {
  if (D.device == nullptr) return;
  bool format_ok = LineControlFor(data_bits, parity, stop_bits) >= 0;
  if (format_ok) D.format = LineFormat{data_bits, parity, stop_bits};
  // A speed of 0 (or a nonsensical negative one) leaves the speed; a bad format the format.
  int32_t applied_speed = speed > 0 ? speed : 0;
  if (applied_speed == 0 && !format_ok) return;
  D.device->Configure(applied_speed, D.format.data_bits, D.format.parity, D.format.stop_bits);
}

void PollReceive() {
  if (D.device == nullptr) return;
  const bool by_driver = !D.device->HandlesXonXoff();
  uint8_t chunk[256];
  for (int reads = 0; reads < kMaxReadsPerPoll; ++reads) {
    size_t n = D.device->Read(chunk, sizeof chunk);
    for (size_t i = 0; i < n; ++i) {
      if (by_driver) {
        ReceiveWithFlowControl(chunk[i]);
      } else {
        StoreReceived(chunk[i]);
      }
    }
    if (n < sizeof chunk) break;
  }
}

size_t DropUnreceivedInput() {
  if (D.device == nullptr) return 0;
  const bool by_driver = !D.device->HandlesXonXoff();
  uint8_t chunk[256];
  size_t dropped = 0;
  for (int reads = 0; reads < kMaxReadsPerPoll; ++reads) {
    size_t n = D.device->Read(chunk, sizeof chunk);
    for (size_t i = 0; by_driver && i < n; ++i) D.xoff_held = chunk[i] == kXoff;
    dropped += n;
    if (n < sizeof chunk) break;
  }
  return dropped;
}

bool ReceiveReady() {
  if (D.head == D.tail) PollReceive();
  return D.head != D.tail;
}

uint8_t ReceiveByte() {
  if (D.head == D.tail) PollReceive();
  if (D.head == D.tail) return 255;
  uint8_t b = D.ring[D.tail];
  D.tail = (D.tail + 1) % kReceiveBufferSize;
  return b;
}

size_t ReceiveBytes(uint8_t* buf, size_t max) {
  size_t n = 0;
  while (n < max && D.tail != D.head) {
    buf[n++] = D.ring[D.tail];
    D.tail = (D.tail + 1) % kReceiveBufferSize;
  }
  if (n < max && D.device != nullptr) n += D.device->Read(buf + n, max - n);
  return n;
}

void SetLinePassThrough(bool on) {
  if (D.device != nullptr) D.device->SetPassThrough(on);
}

bool CarrierPresent() {
  // The door looks at carrier just before it waits (for a key, for the caller's answer, in the
  // chat): the caller has everything sent by then, and a hang-up met on the way shows here.
  FlushOutput();
  return CarrierKept();
}

bool CarrierKept() { return D.device != nullptr && D.device->Carrier(); }

void SendByte(uint8_t b) {
  char c = static_cast<char>(b);
  RemoteWrite(std::string_view(&c, 1));
}

void RemoteWrite(std::string_view text) {
  if (D.device == nullptr || text.empty()) return;
  D.pending.append(text);
  // A long run of output with no wait in it (a listing, a repaint) still goes out in pieces of
  // a few kilobytes, so the door's pace follows the line's.
  if (D.pending.size() >= kFlushThreshold) FlushOutput();
}

void FlushOutput() {
  if (D.device == nullptr || D.pending.empty()) return;
  D.send_waiting = false;
  bool released = true;
  if (!D.device->HandlesXonXoff()) {
    released = WaitWhileHeld();
  } else {
    // The tty layer acts on the byte that ends an XOFF hold only when it has room to take that
    // byte in. Taking what the caller sent off the line before every send, as the receive
    // interrupt would, keeps that room while the door is busy writing.
    PollReceive();
  }
  // Taken out of the buffer first: whatever the write meets (a hold, a hang-up, the end of the
  // budget), these bytes are done with when it returns.
  std::string out;
  out.swap(D.pending);
  if (released) D.device->Write(reinterpret_cast<const uint8_t*>(out.data()), out.size());
  // The buffer's storage is kept for the next screen.
  if (D.pending.empty()) {
    out.clear();
    D.pending.swap(out);
  }
}

size_t PendingOutput() { return D.pending.size(); }

int LineInputFd() { return D.device != nullptr ? D.device->InputFd() : -1; }
std::unique_ptr<ChildLine> OpenLineForChild() {
  if (D.device == nullptr) return nullptr;
  // The program writes straight to the line: what the door sent before it goes first.
  FlushOutput();
  return D.device->OpenChildLine();
}
bool XoffHeld() { return D.xoff_held; }

void SetSendWaitCheck(SendWaitCheck check) { send_wait_check = check; }
const char* SendLimitPassed() { return D.limit_passed; }

}  // namespace bk
