// The system's clock: local time of day, an 18.2 Hz tick counted from the monotonic clock, and
// waits that sleep or poll.
#include <poll.h>
#include <time.h>

#include <cerrno>
#include <vector>

#include "platform/clock.h"

namespace bk {
namespace {

class SystemClock final : public Clock {
 public:
  int32_t SecondsSinceMidnight() override {
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  }

  uint32_t Ticks() override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    int64_t ms = static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    return TicksAfterMs(ms);
  }

  void Delay(int ms) override {
    if (ms <= 0) return;
    timespec left{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
  }

  void WaitForInput(std::initializer_list<int> fds, int ms) override {
    std::vector<pollfd> polled;
    for (int fd : fds) {
      if (fd >= 0) polled.push_back({fd, POLLIN, 0});
    }
    if (polled.empty()) {
      Delay(ms);
      return;
    }
    poll(polled.data(), polled.size(), ms < 0 ? 0 : ms);  // a signal may end it early
  }
};

}  // namespace

std::unique_ptr<Clock> NewSystemClock() { return std::make_unique<SystemClock>(); }

}  // namespace bk
