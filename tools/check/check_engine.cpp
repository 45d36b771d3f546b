// The pool of workers, the per-host limit, the run's resolver cache and its bound.
#include "tools/check/check_engine.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>

#include <algorithm>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace bk {

namespace {

// Visits a list of services with a pool of threads and gathers one outcome for each. CheckServices
// fills a Schedule and starts the workers; each one loops through Take, Visit and Done until Take
// returns false, then reports WorkerEnded, while the calling thread sits in Watch and passes on
// the progress. The Schedule and the ResolverCache are shared and each has its own mutex; an
// outcome needs none, since Take hands out an index once and so one worker writes it. Lowered
// folds ASCII letters, so that the schedule, the cache and RunBound treat `Host` and `host` as one
// name.
std::string Lowered(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The libraries' process-wide set-up, before any worker starts.
void InitLibraries() {
  static std::once_flag once;
  std::call_once(once, [] {
    ssh_init();
    curl_global_init(CURL_GLOBAL_DEFAULT);
  });
}

// `resolution` with `port` in every address.
Resolution ForPort(Resolution resolution, int port) {
  // The parameter is a copy, so the cached answer keeps its own port and callers with different
  // ports do not disturb each other. The text is rebuilt along with the address, so that both name
  // the same port.
  for (ResolvedAddress& entry : resolution.addresses) {
    char text[INET6_ADDRSTRLEN] = "";
    if (entry.address.ss_family == AF_INET) {
      auto* v4 = reinterpret_cast<sockaddr_in*>(&entry.address);
      v4->sin_port = htons(static_cast<uint16_t>(port));
      inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
      entry.text = std::string(text) + ":" + std::to_string(port);
    } else if (entry.address.ss_family == AF_INET6) {
      auto* v6 = reinterpret_cast<sockaddr_in6*>(&entry.address);
      v6->sin6_port = htons(static_cast<uint16_t>(port));
      inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
      // Brackets keep the port apart from the colons of an IPv6 address.
      entry.text = "[" + std::string(text) + "]:" + std::to_string(port);
    }
  }
  return resolution;
}

// Each name is looked up once a run; a visit that needs a name another visit is looking up
// waits for that answer, within its own deadline.
class ResolverCache {
 public:
  // The first caller for a name inserts its entry and does the lookup; later callers find the
  // entry and wait on it. The answer is kept whatever it is, so a failed lookup is not repeated
  // either. Each caller gets the addresses with its own port: telnet on 23 and ssh on 22 of one
  // host share a single lookup.
  Resolution Resolve(const std::string& host, int port, CheckClock::time_point deadline) {
    const std::string key = Lowered(host);
    std::unique_lock<std::mutex> hold(mutex_);
    auto [at, fresh] = names_.try_emplace(key);
    if (fresh) {
      at->second = std::make_shared<Name>();
      std::shared_ptr<Name> name = at->second;
      // The lookup runs unlocked. With the mutex held, one slow name would stop the lookups of all
      // others, and waiters could not return at their deadlines.
      hold.unlock();
      // The deadline may have passed already; a negative time left becomes zero.
      const auto left = std::max(
          std::chrono::milliseconds(0),
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - CheckClock::now()));
      // Port 1 only fills the place: ForPort puts the wanted port into the copy that is returned.
      Resolution answer = ResolveHost(host, 1, left);
      hold.lock();
      name->answer = std::move(answer);
      name->known = true;
      answered_.notify_all();
      return ForPort(name->answer, port);
    }
    std::shared_ptr<Name> name = at->second;
    // All names share one condition variable, so a wake may be for another name; the predicate
    // sends the waiter back to sleep until its own is known.
    if (!answered_.wait_until(hold, deadline, [&] { return name->known; })) {
      // Only this visit times out. The entry is left alone, and its answer still serves those that
      // come later.
      Resolution late;
      late.problem = "timed out";
      return late;
    }
    return ForPort(name->answer, port);
  }

 private:
  // `known` turns true once, under the mutex and after `answer` is filled; the answer does not
  // change from then on.
  struct Name {
    bool known = false;
    Resolution answer;
  };
  std::mutex mutex_;
  std::condition_variable answered_;
  std::map<std::string, std::shared_ptr<Name>> names_;
};

ProbeResult Visit(const ServiceAddress& service, ResolverCache& resolver,
                  const EngineOptions& options) {
  // Set once, before the lookup, so time spent on resolving is taken from what the probe has left.
  const auto deadline = CheckClock::now() + options.timeout;
  std::string host = service.host;
  int port = service.port;
  // A web service's `host` holds a whole web address; the name and port to resolve are taken out
  // of it, while ProbeWeb below still gets the full address.
  if (service.protocol == CheckedProtocol::kWeb) {
    const std::optional<WebTarget> target = WebTargetOf(service.host);
    if (!target) {
      ProbeResult bad;
      bad.reason = "bad address";
      return bad;
    }
    host = target->host;
    port = target->port;
  }
  const Resolution at = resolver.Resolve(host, port, deadline);
  if (OnlyPrivateAddresses(at, options.allow_private)) {
    // Neither up nor down: the schedule counts it as skipped.
    ProbeResult skipped;
    skipped.skipped = true;
    return skipped;
  }
  switch (service.protocol) {
    case CheckedProtocol::kTelnet:
      return ProbeTelnet(at, options.allow_private, deadline);
    case CheckedProtocol::kSsh:
      return ProbeSsh(at, options.allow_private, deadline);
    case CheckedProtocol::kRlogin:
      return ProbeRlogin(at, options.allow_private, deadline);
    case CheckedProtocol::kWeb:
      return ProbeWeb(service.host, at, options.allow_private, deadline);
  }
  return {};
}

// The services waiting, by host: a worker takes the next service of the first host that has
// fewer than kMostVisitsToAHost visits under way, and hosts take turns.
class Schedule {
 public:
  // Groups the services by host and keeps indexes, not copies. For hosts a, b, a the queues are
  // {0, 2} and {1}, and the turns start as 0, 1. `hosts_` does not grow afterwards, so a host's
  // index stays valid for the whole run.
  Schedule(const std::vector<ServiceAddress>& services, CheckClock::time_point stop_starting)
      : stop_starting_(stop_starting) {
    std::map<std::string, size_t> index;
    for (size_t i = 0; i < services.size(); ++i) {
      auto [at, fresh] = index.try_emplace(Lowered(HostOf(services[i])), hosts_.size());
      if (fresh) hosts_.emplace_back();
      hosts_[at->second].waiting.push_back(i);
    }
    for (size_t h = 0; h < hosts_.size(); ++h) {
      hosts_[h].queued = true;
      turns_.push_back(h);
    }
    waiting_ = services.size();
  }

  // The next service to visit and its host, or false when none is left or the run's bound
  // passed (what waits then is never visited).
  bool Take(size_t* service, size_t* host) {
    std::unique_lock<std::mutex> hold(mutex_);
    for (;;) {
      if (waiting_ == 0 || CheckClock::now() >= stop_starting_) return false;
      if (!turns_.empty()) break;
      // Services wait, but their hosts are all at the limit. A Done can free one; the time limit
      // also wakes the worker, which then leaves through the check above.
      changed_.wait_until(hold, stop_starting_);
    }
    const size_t h = turns_.front();
    turns_.pop_front();
    Host& entry = hosts_[h];
    *service = entry.waiting.front();
    *host = h;
    entry.waiting.pop_front();
    --waiting_;
    ++entry.under_way;
    // The host goes to the back of the turns only while it may take another visit. With three
    // services and a limit of 2, the first Take queues it again, the second does not, and the next
    // Done brings it back.
    entry.queued = entry.under_way < kMostVisitsToAHost && !entry.waiting.empty();
    if (entry.queued) turns_.push_back(h);
    return true;
  }

  // Must follow each successful Take, with the host that Take gave; otherwise the host's place
  // stays occupied.
  void Done(size_t h, const ProbeResult& result) {
    {
      const std::lock_guard<std::mutex> hold(mutex_);
      Host& entry = hosts_[h];
      --entry.under_way;
      // A host below the limit may be in the turns already; adding it twice would let Take find an
      // empty queue.
      if (!entry.queued && !entry.waiting.empty()) {
        entry.queued = true;
        turns_.push_back(h);
      }
      ++progress_.done;
      if (result.skipped) {
        ++progress_.skipped;
      } else if (result.up) {
        ++progress_.up;
      } else {
        ++progress_.down;
      }
    }
    // Workers in Take and the caller in Watch sleep on the same condition variable, so waking just
    // one could reach the wrong thread.
    changed_.notify_all();
  }

  void WorkerEnded() {
    {
      const std::lock_guard<std::mutex> hold(mutex_);
      ++workers_ended_;
    }
    changed_.notify_all();
  }

  // Waits up to `wait` for a change; the count so far, and whether every worker has ended.
  CheckProgress Watch(std::chrono::milliseconds wait, int workers, bool* all_ended) {
    std::unique_lock<std::mutex> hold(mutex_);
    // The predicate looks at ended workers alone, so a finished visit does not cut the wait short.
    // This is what paces the progress calls.
    changed_.wait_for(hold, wait, [&] { return workers_ended_ == workers; });
    *all_ended = workers_ended_ == workers;
    return progress_;
  }

 private:
  struct Host {
    std::deque<size_t> waiting;
    int under_way = 0;
    bool queued = false;  // in turns_
  };
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Host> hosts_;
  std::deque<size_t> turns_;
  size_t waiting_ = 0;
  CheckClock::time_point stop_starting_;
  CheckProgress progress_;
  int workers_ended_ = 0;
};

constexpr std::chrono::milliseconds kProgressEvery{200};

}  // namespace

std::string HostOf(const ServiceAddress& service) {
  if (service.protocol != CheckedProtocol::kWeb) return service.host;
  const std::optional<WebTarget> target = WebTargetOf(service.host);
  // A web address that cannot be taken apart stands as its own host name, so it still gets a turn,
  // and Visit then reports it as a bad address.
  return target ? target->host : service.host;
}

// Takes the rounds the pool needs plus the rounds the busiest host needs. For 100 services, 32 at
// once, 5 on one host and 10 seconds each: 4 + 3 = 7 rounds, doubled and times 10, gives 140
// seconds. One service gives 2 rounds, or 40 seconds, and is raised to a minute.
std::chrono::milliseconds RunBound(const std::vector<ServiceAddress>& services, int parallel,
                                   std::chrono::milliseconds timeout) {
  std::map<std::string, int64_t> per_host;
  int64_t most = 0;
  for (const ServiceAddress& service : services) {
    most = std::max(most, ++per_host[Lowered(HostOf(service))]);
  }
  const int64_t n = static_cast<int64_t>(services.size());
  const int64_t p = std::max(1, parallel);
  const int64_t rounds = (n + p - 1) / p + (most + kMostVisitsToAHost - 1) / kMostVisitsToAHost;
  const auto bound =
      std::max<std::chrono::milliseconds>(std::chrono::minutes(1), timeout * (2 * rounds));
  return std::min<std::chrono::milliseconds>(bound, kLongestRun);
}

std::vector<CheckOutcome> CheckServices(const std::vector<ServiceAddress>& services,
                                        const EngineOptions& options,
                                        const std::function<void(const CheckProgress&)>& progress) {
  InitLibraries();
  // Full size from the start: the workers write into their elements at the same time, and the
  // vector must not move them.
  std::vector<CheckOutcome> outcomes(services.size());
  const auto bound = options.run_bound.count() > 0
                         ? options.run_bound
                         : RunBound(services, options.parallel, options.timeout);
  Schedule schedule(services, CheckClock::now() + bound);
  ResolverCache resolver;
  // No more threads than services. An empty list gives no workers, so the loop below is passed
  // over and an empty result returned.
  const int workers =
      static_cast<int>(std::min<size_t>(std::max(1, options.parallel), services.size()));
  std::vector<std::thread> pool;
  pool.reserve(workers);
  for (int w = 0; w < workers; ++w) {
    pool.emplace_back([&] {
      size_t service = 0;
      size_t host = 0;
      while (schedule.Take(&service, &host)) {
        CheckOutcome& outcome = outcomes[service];
        // The time is taken as the visit starts, not when it ends.
        outcome.checked_at = static_cast<int64_t>(std::time(nullptr));
        outcome.result = Visit(services[service], resolver, options);
        outcome.visited = true;
        schedule.Done(host, outcome.result);
      }
      schedule.WorkerEnded();
    });
  }
  CheckProgress last;
  last.total = static_cast<int>(services.size());
  bool all_ended = workers == 0;
  bool shown = false;  // `last` has been given to `progress`
  while (!all_ended) {
    CheckProgress now = schedule.Watch(kProgressEvery, workers, &all_ended);
    now.total = last.total;
    // An unchanged count that was already passed on is not repeated; a count that moved clears the
    // flag.
    shown = shown && now.done == last.done;
    last = now;
    if (progress && !shown) {
      progress(last);
      shown = true;
    }
  }
  // The threads hold references to this function's locals, so they must be joined before it
  // returns.
  for (std::thread& t : pool) t.join();
  if (progress && !shown) progress(last);
  return outcomes;
}

}  // namespace bk
