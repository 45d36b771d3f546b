// The wall clock and the local calendar.
#include "platform/calendar.h"

#include <time.h>

namespace bk {

int64_t SecondsSinceEpoch() { return static_cast<int64_t>(time(nullptr)); }

CalendarDate LocalDateOf(int64_t seconds) {
  const time_t at = static_cast<time_t>(seconds);
  tm local{};
  if (localtime_r(&at, &local) == nullptr) return {};
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace bk
