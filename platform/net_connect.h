// Connecting out to a board's address: a host name resolved within a bound, the kind of each
// address it gives (so that loopback, link-local and private networks are reached only when the
// sysop allows them), and a TCP connect within a bound. Used by the service checker and by the
// door's visits.
#pragma once

#include <sys/socket.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unique_fd.h"

namespace bk {

enum class AddressKind {
  kPublic,
  kLoopback,     // 127.0.0.0/8, ::1
  kLinkLocal,    // 169.254.0.0/16, fe80::/10
  kPrivate,      // 10/8, 172.16/12, 192.168/16, 100.64/10, fc00::/7
  kUnspecified,  // 0.0.0.0/8, ::, multicast, broadcast and the like: never a board
};

AddressKind KindOfAddress(const sockaddr* address);
// "public", "loopback", "link-local", "private", "unusable".
std::string_view AddressKindName(AddressKind kind);

struct ResolvedAddress {
  sockaddr_storage address{};
  socklen_t length = 0;
  AddressKind kind = AddressKind::kUnspecified;
  std::string text;  // the numeric form, "[::1]:22" or "127.0.0.1:23"
};

struct Resolution {
  std::vector<ResolvedAddress> addresses;  // in the resolver's order; empty when it failed
  std::string problem;                     // "no such host", "timed out", ... when it failed
};

// Resolves `host` (a name, a dotted quad, an IPv6 literal bare or in brackets) for TCP `port`.
// A literal never reaches the resolver, nor does a name under "invalid" (no such host); a name
// that the resolver has not answered within
// `bound` fails as "timed out" (the lookup is abandoned, not waited for).
Resolution ResolveHost(std::string_view host, int port, std::chrono::milliseconds bound);

struct Connection {
  UniqueFd fd;          // connected, blocking, close-on-exec; invalid when it failed
  std::string problem;  // "refused", "timed out", "private address", "unreachable", ...
  std::chrono::milliseconds took{0};
  std::string peer;  // the address connected to
};

// Connects to the first address of `resolution` that answers, trying each in turn within what is
// left of `bound`. Addresses that are not public are skipped unless `allow_private` (then
// "private address" is the problem when nothing else was tried).
Connection ConnectTcp(const Resolution& resolution, bool allow_private,
                      std::chrono::milliseconds bound);

}  // namespace bk
