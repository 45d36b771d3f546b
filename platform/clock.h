// Time of day, the PC's 18.2 Hz clock tick, and waiting.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>

namespace bk {

class Clock {
 public:
  virtual ~Clock() = default;

  // Whole seconds since local midnight: hour * 3600 + minute * 60 + second.
  virtual int32_t SecondsSinceMidnight() = 0;
  // A counter that advances 18.2 times a second (the PC timer tick).
  virtual uint32_t Ticks() = 0;
  // Waits ms milliseconds.
  virtual void Delay(int ms) = 0;
  // Waits until one of the descriptors (entries < 0 are skipped) has input, or ms milliseconds
  // have passed. Returns early on input; may return early for no reason.
  virtual void WaitForInput(std::initializer_list<int> fds, int ms) = 0;
};

std::unique_ptr<Clock> NewSystemClock();

}  // namespace bk
