// The service checker's engine: every service of the list visited by a pool of workers, never
// more than two at once to one host, each host name resolved once a run, each visit within its
// bound and the whole run within a bound of its own.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "door/data/service_checks.h"
#include "tools/check/service_probe.h"

namespace bk {

// Visits at once to one host (its name as listed, without regard to letter case).
constexpr int kMostVisitsToAHost = 2;
// The most a run may last, so that a daily timer's run never meets the next one.
constexpr std::chrono::hours kLongestRun{20};

struct EngineOptions {
  int parallel = 32;
  std::chrono::milliseconds timeout{10000};  // a whole visit: resolve, connect, read
  bool allow_private = false;
  // No visit starts once this much of the run has passed; zero: RunBound of the services.
  std::chrono::milliseconds run_bound{0};
};

struct CheckOutcome {
  bool visited = false;  // false: the run's bound passed before its turn came
  int64_t checked_at = 0;
  ProbeResult result;
};

struct CheckProgress {
  int done = 0;
  int total = 0;
  int up = 0;
  int down = 0;
  int skipped = 0;
};

// The time a run of `services` may take: twice what the visits need at `parallel` at once with
// every one taking its whole bound, counting the host with the most services, and at least a
// minute; never past kLongestRun.
std::chrono::milliseconds RunBound(const std::vector<ServiceAddress>& services, int parallel,
                                   std::chrono::milliseconds timeout);

// The host name a service is reached by: its host, or a web address's host.
std::string HostOf(const ServiceAddress& service);

// Visits every service and gives one outcome each, in their order. `progress` (may be empty)
// is called from the calling thread as visits end, at most a few times a second, and once at
// the end.
std::vector<CheckOutcome> CheckServices(const std::vector<ServiceAddress>& services,
                                        const EngineOptions& options,
                                        const std::function<void(const CheckProgress&)>& progress);

}  // namespace bk
