// The platform the door runs on: the sysop's console, the clock, the program runner and the
// working folder, installed once by main (real ones) or by a test (fakes). The caller's line
// belongs to serial_port.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/programs.h"
#include "platform/serial_device.h"

namespace bk {

struct DoorEnvironment {
  Console* console = nullptr;
  Clock* clock = nullptr;
  Programs* programs = nullptr;
  // Opens the line of COM port n; main installs OpenComPort, tests a fake.
  std::function<std::unique_ptr<SerialDevice>(int port)> open_line;
  // Opens a line named outright ("stdio", "fd:N", "telnet:N", a device path); main installs
  // OpenLineName.
  std::function<std::unique_ptr<SerialDevice>(const std::string& line_name)> open_line_name;
  // The caller's line whatever port the drop file names (BOARDKEEP_LINE), "" when not set.
  std::string named_line;
  // The folder the door's relative file names are found in and its programs start in: "" is the
  // process's own working directory (main keeps it so; a test gives its temporary folder). The
  // door never changes the process's directory.
  std::string working_folder;
  // Where the door's log goes (see door_log.h): a file name taken from working_folder, "syslog",
  // or "" for no log (tests that do not read it). main installs DoorLogTarget(BOARDKEEP_LOG).
  std::string log_target;
};

extern DoorEnvironment Env;

// Waits up to ms for a local key or a byte from the caller, flushing the caller's output and
// drawing the local screen first. Every wait of the door goes through here, so both screens are
// current whenever the door is idle.
void IdleWait(int ms);
// Waits ms milliseconds with the caller's output flushed and the local screen drawn (the door's
// Delay); input keeps arriving into the ring buffer meanwhile.
void Delay(int ms);
// Seconds since midnight, from the environment's clock.
int32_t TimeOfDay();

}  // namespace bk
