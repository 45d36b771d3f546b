// Time of day, the PC's 18.2 Hz clock tick, and waiting.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>

namespace bk {

// The PC timer's rate: 18.2 ticks a second, kept whole as 182 ticks in 10 seconds.
constexpr int64_t kTicksPerTenSeconds = 182;
// The tick count after `ms` milliseconds (it wraps as the PC's counter does).
constexpr uint32_t TicksAfterMs(int64_t ms) {
  return static_cast<uint32_t>(ms * kTicksPerTenSeconds / 10000);
}
// How long `ticks` ticks last, in whole milliseconds.
constexpr int64_t MsOfTicks(int64_t ticks) { return ticks * 10000 / kTicksPerTenSeconds; }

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
