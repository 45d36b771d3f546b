// Connecting out: which addresses count as private, literals that never reach the resolver, and
// a connect that says why it failed.
#include "platform/net_connect.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace bk {
namespace {

using std::chrono::milliseconds;

// Expects a literal to give exactly one address. That check doesn't stop the test, so an empty
// list falls back to kUnspecified instead of being indexed, and the size check still fails the
// rows that expect kUnspecified.
AddressKind KindOf(const std::string& text) {
  const Resolution r = ResolveHost(text, 23, milliseconds(1000));
  EXPECT_EQ(1u, r.addresses.size()) << text;
  return r.addresses.empty() ? AddressKind::kUnspecified : r.addresses[0].kind;
}

TEST(NetConnect, AddressesAreSortedIntoTheirKinds) {
  const struct {
    const char* address;
    AddressKind kind;
  } cases[] = {
      {"93.184.216.34", AddressKind::kPublic},    {"127.0.0.1", AddressKind::kLoopback},
      {"127.255.0.9", AddressKind::kLoopback},    {"::1", AddressKind::kLoopback},
      {"[::1]", AddressKind::kLoopback},          {"169.254.1.1", AddressKind::kLinkLocal},
      {"fe80::1", AddressKind::kLinkLocal},       {"10.1.2.3", AddressKind::kPrivate},
      {"172.16.0.1", AddressKind::kPrivate},      {"172.31.255.255", AddressKind::kPrivate},
      {"172.32.0.1", AddressKind::kPublic},       {"192.168.1.1", AddressKind::kPrivate},
      {"100.64.0.1", AddressKind::kPrivate},      {"fd00::1", AddressKind::kPrivate},
      {"::ffff:10.0.0.1", AddressKind::kPrivate}, {"::ffff:127.0.0.1", AddressKind::kLoopback},
      {"0.0.0.0", AddressKind::kUnspecified},     {"::", AddressKind::kUnspecified},
      {"224.0.0.1", AddressKind::kUnspecified},   {"255.255.255.255", AddressKind::kUnspecified},
      {"2001:db8::1", AddressKind::kPublic},
  };
  for (const auto& c : cases) EXPECT_EQ(c.kind, KindOf(c.address)) << c.address;
}

TEST(NetConnect, BadHostsAndPortsResolveToNothing) {
  // Ports 0 and 65536 lie just outside the usable 1 to 65535. The first element spells out the
  // pair type because the bare braces after it can't be deduced.
  for (const auto& [host, port] :
       {std::pair<std::string, int>{"", 23}, {"127.0.0.1", 0}, {"127.0.0.1", 65536}}) {
    const Resolution r = ResolveHost(host, port, milliseconds(1000));
    EXPECT_TRUE(r.addresses.empty()) << host << ":" << port;
    EXPECT_EQ("no such host", r.problem);
  }
  // An IPv6 address is bracketed in the text so that its own colons stay apart from the one before
  // the port.
  EXPECT_EQ("[::1]:2323", ResolveHost("::1", 2323, milliseconds(1000)).addresses.at(0).text);
  // The reserved domain is answered here, never asked of a name server.
  for (const char* name : {"board.invalid", "A.B.INVALID.", "invalid"}) {
    // The three names cover a subdomain, upper case with a trailing root dot, and the bare domain.
    const Resolution r = ResolveHost(name, 23, milliseconds(1000));
    EXPECT_TRUE(r.addresses.empty()) << name;
    EXPECT_EQ("no such host", r.problem) << name;
  }
}

// A listener on a free loopback port; closed, the port refuses.
struct Listener {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  int port = 0;
  Listener() {
    // Zeroing leaves the port at 0, which makes bind pick a free one; getsockname then reads it
    // back.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(0, bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a));
    // The kernel completes connections into this queue, so clients connect although nothing here
    // calls accept.
    EXPECT_EQ(0, listen(fd, 4));
    socklen_t size = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
    port = ntohs(a.sin_port);
  }
  ~Listener() { close(fd); }
};

TEST(NetConnect, LoopbackIsReachedOnlyWhenAllowed) {
  Listener listener;
  const Resolution r = ResolveHost("127.0.0.1", listener.port, milliseconds(1000));
  // The listener is up, so only the false flag can cause this failure.
  const Connection refused = ConnectTcp(r, false, milliseconds(2000));
  EXPECT_FALSE(refused.fd.Valid());
  EXPECT_EQ("loopback address", refused.problem);
  const Connection made = ConnectTcp(r, true, milliseconds(2000));
  ASSERT_TRUE(made.fd.Valid()) << made.problem;
  EXPECT_EQ("", made.problem);
  EXPECT_EQ("127.0.0.1:" + std::to_string(listener.port), made.peer);
  // The name in /etc/hosts goes the same way.
  EXPECT_TRUE(ConnectTcp(ResolveHost("localhost", listener.port, milliseconds(2000)), true,
                         milliseconds(2000))
                  .fd.Valid());
}

TEST(NetConnect, AClosedPortIsRefused) {
  int port = 0;
  {
    // The inner scope closes the listener before the connect, leaving a port number that was valid
    // but has nobody listening.
    Listener gone;
    port = gone.port;
  }
  // Loopback is allowed here, otherwise the problem would be "loopback address" and the port would
  // go untested.
  const Connection c =
      ConnectTcp(ResolveHost("127.0.0.1", port, milliseconds(1000)), true, milliseconds(2000));
  EXPECT_FALSE(c.fd.Valid());
  EXPECT_EQ("refused", c.problem);
}

}  // namespace
}  // namespace bk
