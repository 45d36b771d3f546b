// The runtime's part of the run's state, in one record: the call, the caller's character set,
// the line driver, the local screen, the key input's held bytes, the log's notes of the call.
// Each unit reaches its members through the names it has always used (`Call`, `LocalScreen`, ...),
// which are references into the one `Runtime`. A new piece of the runtime's run state is a new
// member here with its initial value, never a global of its own: a new session then starts it
// afresh with everything else (see door/app/door_state.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "door/runtime/call_state.h"
#include "door/runtime/charset.h"
#include "door/runtime/input.h"
#include "door/runtime/local_screen.h"
#include "door/runtime/serial_port.h"
#include "platform/cells.h"
#include "platform/serial_device.h"

namespace bk {

// The line's format as last applied; a bad format leaves it in force.
struct LineFormat {
  int data_bits = 8;
  int parity = 0;
  int stop_bits = 1;
};

// The driver of the caller's line (serial_port.cpp).
struct DriverState {
  std::unique_ptr<SerialDevice> device;
  // The last line closed, kept (closed, unused) until another is installed, so that what it
  // was sent can still be looked at after the shutdown.
  std::unique_ptr<SerialDevice> retired;
  // Empty when head == tail; so at most kReceiveBufferSize - 1 bytes wait.
  uint8_t ring[kReceiveBufferSize];
  int head = 0;
  int tail = 0;
  bool xoff_held = false;
  // Sent by the door, not yet handed to the device.
  std::string pending;
  LineFormat format;
  // The flush under way has begun to wait for the line.
  bool send_waiting = false;
  // The message of the limit a send gave up at, nullptr while none has.
  const char* limit_passed = nullptr;
};

// The local screen's interpreter beside the cells (local_screen.cpp): the attribute, the
// window's rows, the escape accumulator, the saved cursor.
constexpr size_t kLocalAnsiAccumulatorCap = 255;
struct ScreenState {
  uint8_t attr = 7;
  int top = 1;
  int bottom = 23;
  // The escape accumulator: ESC, "[", then digits and ";". Invariant: length <= 255.
  uint8_t acc[kLocalAnsiAccumulatorCap];
  size_t acc_len = 0;
  int saved_col = 1;
  int saved_row = 1;

  bool operator==(const ScreenState&) const = default;
};

struct RuntimeState {
  CallState call;
  Charset caller_charset = Charset::kCp437;
  DriverState line;
  Cells local_screen;
  ScreenState screen;
  // Bytes read from the line while decoding a key that turned out not to belong to it, oldest
  // first: the next keys start with them. Never more than the bytes of one UTF-8 character.
  std::string held_back;
  // The limits of a send's wait for a line that takes no output, from the moment it began.
  KeyWaitLimits send_wait{0, 0};
  // The door log's notes: a START line was written for this call, and how it is ending.
  bool call_started = false;
  std::string noted_ending;
};

// The runtime's state of the current run. Only a new session constructs it afresh.
extern RuntimeState Runtime;

}  // namespace bk
