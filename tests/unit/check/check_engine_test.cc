// The engine: the per-host limit, the private-address rule, names that do not resolve, and the
// run's bound.
#include "tools/check/check_engine.h"

#include <gtest/gtest.h>

#include <atomic>

#include "tests/unit/check/loopback_server.h"

namespace bk {
namespace {

// Runs CheckServices and RunBound and compares what they return with what loopback servers in the
// same process saw. Telnet and Options build the input, and the servers count connections or
// visits open at once, so a broken limit or a visit that should not have been made shows even when
// the outcomes look right. Each server outlives the run that visits it and joins its handler
// threads when it leaves scope.
ServiceAddress Telnet(const std::string& host, int port) {
  return ServiceAddress{CheckedProtocol::kTelnet, host, port};
}

EngineOptions Options(int parallel, int timeout_ms, bool allow_private) {
  EngineOptions options;
  options.parallel = parallel;
  options.timeout = std::chrono::milliseconds(timeout_ms);
  options.allow_private = allow_private;
  return options;
}

// A board that counts the visits it has at once.
struct CountingBoard {
  explicit CountingBoard(const char* address)
      : server(
            [this](LoopbackServer& s, int fd) {
              const int now = ++open;
              int seen = most;
              // A failed exchange loads the current value into seen, so the loop ends once this
              // count is stored or another handler has stored one as high: with now 2 and seen 1,
              // a handler that stores 2 first ends it.
              while (now > seen && !most.compare_exchange_weak(seen, now)) {
              }
              s.WaitForInput(fd, 500);  // a visit that lasts a while
              // Lowered after the send, a visit already over could still count while the next
              // began, and most would read 3 under a limit of 2.
              --open;                   // before the prompt: the visit may end from here on
              LoopbackServer::SendAll(fd, "login: ");
              s.ReadUntilClosed(fd);
            },
            address) {}
  std::atomic<int> open{0};
  std::atomic<int> most{0};
  LoopbackServer server;  // last: its handlers use the counters
};

// Eight visits may run in parallel, but two hosts with two visits each make four at most, so the
// host limit is the one that holds. Testing for equality also catches an engine that never uses
// the whole allowance.
TEST(CheckEngine, NoMoreThanTwoVisitsAtOnceToOneHost) {
  CountingBoard two("127.0.0.2");
  CountingBoard three("127.0.0.3");
  std::vector<ServiceAddress> services;
  for (int i = 0; i < 6; ++i) {
    services.push_back(Telnet("127.0.0.2", two.server.Port()));
    services.push_back(Telnet("127.0.0.3", three.server.Port()));
  }
  // Plain variables without a lock: this counts on progress calls not overlapping and on none
  // coming after CheckServices returns.
  int progress_calls = 0;
  CheckProgress last;
  const std::vector<CheckOutcome> outcomes =
      CheckServices(services, Options(8, 20000, true), [&](const CheckProgress& p) {
        ++progress_calls;
        last = p;
      });
  ASSERT_EQ(services.size(), outcomes.size());
  for (const CheckOutcome& outcome : outcomes) {
    EXPECT_TRUE(outcome.visited);
    EXPECT_TRUE(outcome.result.up) << outcome.result.reason;
    EXPECT_EQ("login: ", outcome.result.answer_screen);
    EXPECT_GT(outcome.checked_at, 0);
  }
  EXPECT_EQ(6, two.server.Connections());
  EXPECT_EQ(6, three.server.Connections());
  EXPECT_EQ(kMostVisitsToAHost, two.most.load());
  EXPECT_EQ(kMostVisitsToAHost, three.most.load());
  EXPECT_GE(progress_calls, 1);
  EXPECT_EQ(12, last.done);
  EXPECT_EQ(12, last.total);
  EXPECT_EQ(12, last.up);
}

TEST(CheckEngine, PrivateAddressesAreSkippedUnlessAllowed) {
  LoopbackServer board([](LoopbackServer& s, int fd) {
    LoopbackServer::SendAll(fd, "login: ");
    s.ReadUntilClosed(fd);
  });
  const std::vector<ServiceAddress> services = {
      Telnet("127.0.0.1", board.Port()),
      ServiceAddress{CheckedProtocol::kWeb, "http://127.0.0.1:" + std::to_string(board.Port()), 0},
      ServiceAddress{CheckedProtocol::kSsh, "127.0.0.1", board.Port()},
  };
  const std::vector<CheckOutcome> refused = CheckServices(services, Options(4, 2000, false), {});
  for (const CheckOutcome& outcome : refused) {
    EXPECT_TRUE(outcome.visited);
    EXPECT_TRUE(outcome.result.skipped);
    EXPECT_FALSE(outcome.result.up);
  }
  EXPECT_EQ(0, board.Connections());

  const std::vector<CheckOutcome> allowed =
      CheckServices({services[0]}, Options(4, 2000, true), {});
  EXPECT_FALSE(allowed[0].result.skipped);
  EXPECT_TRUE(allowed[0].result.up);
  EXPECT_EQ(1, board.Connections());
}

TEST(CheckEngine, ANameThatDoesNotResolveIsDown) {
  const std::vector<ServiceAddress> services = {
      Telnet("no-such-board.invalid", 23),
      ServiceAddress{CheckedProtocol::kSsh, "NO-SUCH-BOARD.invalid", 22},
      ServiceAddress{CheckedProtocol::kWeb, "http://no-such-board.invalid/", 0},
  };
  const std::vector<CheckOutcome> outcomes = CheckServices(services, Options(4, 3000, true), {});
  for (const CheckOutcome& outcome : outcomes) {
    EXPECT_TRUE(outcome.visited);
    EXPECT_FALSE(outcome.result.up);
    EXPECT_FALSE(outcome.result.skipped);
    // Names under .invalid are reserved and have no hosts, but a resolver may be slower than the 3
    // seconds to say so, hence two reasons.
    EXPECT_TRUE(outcome.result.reason == "no such host" || outcome.result.reason == "timed out")
        << outcome.result.reason;
  }
}

TEST(CheckEngine, NoVisitStartsOnceTheRunsBoundHasPassed) {
  LoopbackServer silent([](LoopbackServer& s, int fd) { s.ReadUntilClosed(fd); });
  const std::vector<ServiceAddress> services(4, Telnet("127.0.0.1", silent.Port()));
  // One visit at a time, 500 ms each, against a bound of 100 ms: the first has begun before the
  // bound passes and ends as timed out, and the other three still have an outcome, with visited
  // false.
  EngineOptions options = Options(1, 500, true);
  options.run_bound = std::chrono::milliseconds(100);
  const std::vector<CheckOutcome> outcomes = CheckServices(services, options, {});
  EXPECT_TRUE(outcomes[0].visited);
  EXPECT_EQ("timed out", outcomes[0].result.reason);
  for (size_t i = 1; i < outcomes.size(); ++i) EXPECT_FALSE(outcomes[i].visited);
  EXPECT_EQ(1, silent.Connections());
}

// The bound is twice the rounds times the timeout, kept between a minute and kLongestRun. At one
// second a visit, 2 * 3 * 1 s is only 6 s, so the minute stands; 64 visits to one host at 10 s
// give 2 * 34 * 10 s = 680 s.
TEST(CheckEngine, TheRunsBoundCountsTheServicesAndTheBusiestHost) {
  std::vector<ServiceAddress> services;
  services.reserve(64);
  for (int i = 0; i < 64; ++i) services.push_back(Telnet("h" + std::to_string(i) + ".net", 23));
  const auto second = std::chrono::milliseconds(1000);
  // 64 services 32 at once: 2 rounds, 1 more for the busiest host; twice that.
  EXPECT_EQ(std::chrono::minutes(1), RunBound(services, 32, second));
  EXPECT_EQ(std::chrono::milliseconds(2 * 3 * 100000),
            RunBound(services, 32, std::chrono::milliseconds(100000)));
  // The same 64 on one host: 32 rounds of two.
  std::vector<ServiceAddress> one_host(64, Telnet("Same.net", 23));
  one_host[1].host = "SAME.NET";
  EXPECT_EQ(std::chrono::milliseconds(2 * (2 + 32) * 10000),
            RunBound(one_host, 32, std::chrono::milliseconds(10000)));
  // Past the longest run: 200 on one host at five minutes each.
  EXPECT_EQ(std::chrono::milliseconds(kLongestRun),
            RunBound(std::vector<ServiceAddress>(200, Telnet("same.net", 23)), 1,
                     std::chrono::milliseconds(300000)));
  // A web service keeps its whole address in the host field, so the scheme and path have to be cut
  // away.
  EXPECT_EQ("bbs.example.com", HostOf({CheckedProtocol::kWeb, "https://bbs.example.com/x", 0}));
}

}  // namespace
}  // namespace bk
