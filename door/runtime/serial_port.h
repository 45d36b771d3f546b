// The door's driver for the caller's line: the 1024-byte receive ring, the XON/XOFF rules,
// carrier, and the output buffer with its flush. On Linux the device below does the line's work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/serial_device.h"

namespace bk {

constexpr int kReceiveBufferSize = 1024;

// The PC's line control value for a format, or -1 when an argument is out of range; a format
// the port cannot take is never applied.
int LineControlFor(int data_bits, int parity, int stop_bits);

void OpenPort(int16_t port);
// Opens a line named outright (see DoorEnvironment::open_line_name) as the port.
void OpenNamedLine(const std::string& line_name);
// Flushes what is buffered, then closes the line.
void ClosePort();
bool PortOpen();
void ConfigurePort(int32_t speed, int16_t data_bits, int16_t parity, int16_t stop_bits);
// Moves what the caller sent into the ring (the receive interrupt's work); every poll runs it.
void PollReceive();
bool ReceiveReady();
uint8_t ReceiveByte();  // 255 when empty
// Moves up to `max` bytes the caller sent into `buf`, the ring's first, then the line's, as they
// came: XON and XOFF are not acted on (a relay passes them on to where they are meant). Never
// waits; returns the count.
size_t ReceiveBytes(uint8_t* buf, size_t max);
// Reads and drops what the caller has sent that the ring has not taken in yet (a transfer
// program's leftovers); what the ring holds stays. XOFF and XON keep their meaning. Returns the
// number of bytes read.
size_t DropUnreceivedInput();
// The line passes what the caller sends as it came (see SerialDevice::SetPassThrough).
void SetLinePassThrough(bool on);
// Flushes what is buffered first: every wait looks at carrier before it begins.
bool CarrierPresent();
// Carrier as the line has it now, with what is buffered left in the buffer: the look of a read
// that waits for nothing (a key typed ahead).
bool CarrierKept();
// What is sent collects in the output buffer; it leaves at the next FlushOutput, or at once
// when the buffer has passed kFlushThreshold bytes.
constexpr size_t kFlushThreshold = 4096;
void SendByte(uint8_t b);
void RemoteWrite(std::string_view text);
// Hands everything buffered to the line as one write, which returns once it has left (waiting
// out an XOFF hold, CTS and the transmitter as the line does). Every wait of the door, every
// program run on the line and the closing of the port come through here first, so the caller
// has seen all there is before the door waits for anything.
void FlushOutput();
// Bytes buffered and not yet handed to the line.
size_t PendingOutput();
// The descriptor the open line is read from (-1 when none).
int LineInputFd();
// The line as a child program gets it while it runs (see SerialDevice::OpenChildLine); nullptr
// when no line is open. What is buffered is flushed first.
std::unique_ptr<ChildLine> OpenLineForChild();
// The XOFF hold kept by the driver where the line has no tty layer.
bool XoffHeld();

// The call's limits while a send waits for the line (an XOFF hold without end, a line that stops
// taking output): `check` runs on every slice of the wait, `starts` true on the first of a flush,
// and returns nullptr to go on waiting or the message of the limit that has run out. The send
// then gives up (what is unsent is dropped), and so does every later send as soon as it would
// wait: the call is past its limits, and the next key wait ends it with that message. The input
// layer, which keeps the limits, installs it.
using SendWaitCheck = const char* (*)(bool starts);
void SetSendWaitCheck(SendWaitCheck check);
// The message of the limit a send on the open line gave up at; nullptr while none has.
const char* SendLimitPassed();

// Installs an already open device as the port (tests, and lines not named by a COM number).
// A line that was open is closed first, as ClosePort closes it. ClosePort keeps the closed
// device object alive until the next AttachLine, so a test can still read what it was sent.
void AttachLine(std::unique_ptr<SerialDevice> device);

}  // namespace bk
