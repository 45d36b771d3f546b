/*
 * Keeps time, keys, line traffic and program runs in memory, so a test scripts the input and reads
 * back the output. The clock moves only when code waits on it or the test moves it. Reads take
 * bytes off the front of a queue and return 0 at once when it is empty.
 */
#include "platform/testing/fakes.h"

#include <algorithm>

namespace bk {

int32_t FakeClock::SecondsSinceMidnight() { return static_cast<int32_t>((now_ms_ / 1000) % 86400); }

uint32_t FakeClock::Ticks() { return TicksAfterMs(now_ms_); }

void FakeClock::WaitForInput(std::initializer_list<int>, int ms) { Advance(ms); }

void FakeClock::Advance(int64_t ms) {
  // The hook still sees the time from before the wait, and what it queues is there when the wait
  // returns.
  if (on_wait) on_wait();
  now_ms_ += ms;
}

// Replaces only the time within the current day, so the clock may go back: from noon of day 1
// (129,600,000 ms), 60 seconds gives 86,460,000 ms.
void FakeClock::SetTimeOfDay(int32_t seconds) {
  int64_t day = now_ms_ / (86400 * 1000LL);
  now_ms_ = day * 86400 * 1000LL + seconds * 1000LL;
}

LocalKey FakeConsole::ReadKey() {
  if (keys.empty()) return {};
  LocalKey key = keys.front();
  keys.pop_front();
  return key;
}

void FakeConsole::Type(const std::string& text) {
  for (char c : text) keys.push_back({static_cast<uint8_t>(c), 0});
}

void FakeSerialDevice::Configure(int32_t s, int bits, int par, int stop) {
  if (s != 0) speed = s;
  data_bits = bits;
  parity = par;
  stop_bits = stop;
}

size_t FakeSerialDevice::Read(uint8_t* buf, size_t max) {
  size_t n = std::min(max, incoming.size());
  for (size_t i = 0; i < n; ++i) {
    buf[i] = incoming.front();
    incoming.pop_front();
  }
  return n;
}

void FakeSerialDevice::Write(const uint8_t* data, size_t n) {
  if (!carrier) return;
  sent.append(reinterpret_cast<const char*>(data), n);
}

size_t TtyLikeDevice::Read(uint8_t* buf, size_t max) {
  size_t n = std::min(max, incoming.size());
  std::copy_n(incoming.begin(), n, buf);
  incoming.erase(0, n);
  return n;
}

void TtyLikeDevice::Write(const uint8_t* data, size_t n) {
  writes.emplace_back(reinterpret_cast<const char*>(data), n);
}

void NarrowDevice::Write(const uint8_t* data, size_t n) {
  ++writes;
  if (!carrier) return;
  // With room for 10, a write of 15 keeps 10 and, if so set, drops the carrier; a write of exactly
  // 10 leaves it up.
  const size_t taken = std::min(n, room);
  sent.append(reinterpret_cast<const char*>(data), taken);
  room -= taken;
  if (taken < n && hang_up_when_full) carrier = false;
}

size_t RecordingLine::Read(uint8_t* buf, size_t max) {
  size_t n = std::min(max, keys_.size());
  std::copy_n(keys_.begin(), n, buf);
  keys_.erase(0, n);
  return n;
}

void RecordingLine::Write(const uint8_t* data, size_t n) {
  sent_->append(reinterpret_cast<const char*>(data), n);
}

int FakePrograms::Run(const std::string& path, const std::vector<std::string>& args, int stdio_fd,
                      const std::string& folder) {
  calls.push_back({path, args, stdio_fd, folder});
  if (on_run) on_run(calls.back());
  return result;
}

}  // namespace bk
