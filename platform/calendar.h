// The wall clock and the local calendar, for what the door shows as a date.
#pragma once

#include <cstdint>

namespace bk {

// Seconds since the epoch, now.
int64_t SecondsSinceEpoch();

struct CalendarDate {
  int year = 1970;  // four digits
  int month = 1;    // 1-12
  int day = 1;      // 1-31
};

// The local date at `seconds` since the epoch (the TZ the door runs under).
CalendarDate LocalDateOf(int64_t seconds);

}  // namespace bk
