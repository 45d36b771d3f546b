/*
 * Turns a host and port into classified socket addresses, then opens a TCP connection to one of
 * them. ResolveHost answers literals and reserved names itself and hands other names to glibc's
 * asynchronous resolver, so that it can stop waiting at the bound. An address gets its kind when
 * its entry is built; ConnectTcp judges that kind and connects to the same stored bytes, with no
 * second lookup in between. Failures travel as text in `problem`, which ConnectTcp takes over from
 * a failed resolution.
 */
#include "platform/net_connect.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

namespace bk {

namespace {

using Clock = std::chrono::steady_clock;

AddressKind KindOfIpv4(uint32_t a) {
  const auto in = [a](uint32_t net, int bits) {
    return (a >> (32 - bits)) == (net >> (32 - bits));
  };
  if (in(0x00000000, 8) || in(0xE0000000, 3)) return AddressKind::kUnspecified;  // 0/8, 224/3
  if (in(0x7F000000, 8)) return AddressKind::kLoopback;
  if (in(0xA9FE0000, 16)) return AddressKind::kLinkLocal;
  if (in(0x0A000000, 8) || in(0xAC100000, 12) || in(0xC0A80000, 16) || in(0x64400000, 10)) {
    return AddressKind::kPrivate;
  }
  return AddressKind::kPublic;
}

// Any family but AF_INET is read as IPv6, so callers must pass one of the two.
std::string NumericText(const sockaddr* address) {
  char host[INET6_ADDRSTRLEN] = "";
  if (address->sa_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
    inet_ntop(AF_INET, &v4->sin_addr, host, sizeof host);
    return std::string(host) + ":" + std::to_string(ntohs(v4->sin_port));
  }
  const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
  inet_ntop(AF_INET6, &v6->sin6_addr, host, sizeof host);
  return "[" + std::string(host) + "]:" + std::to_string(ntohs(v6->sin6_port));
}

ResolvedAddress Entry(const sockaddr* address, socklen_t length) {
  ResolvedAddress entry;
  // Copied, so that the entry outlives the resolver's list; the length must fit a
  // sockaddr_storage.
  std::memcpy(&entry.address, address, length);
  entry.length = length;
  entry.kind = KindOfAddress(address);
  entry.text = NumericText(address);
  return entry;
}

// A literal address, never sent to the resolver.
bool Literal(const std::string& host, int port, Resolution& out) {
  sockaddr_in v4{};
  v4.sin_family = AF_INET;
  v4.sin_port = htons(static_cast<uint16_t>(port));
  // inet_pton wants all four parts: a short form such as 127.1 goes on to the resolver, and its
  // answer is classified just the same.
  if (inet_pton(AF_INET, host.c_str(), &v4.sin_addr) == 1) {
    out.addresses.push_back(Entry(reinterpret_cast<sockaddr*>(&v4), sizeof v4));
    return true;
  }
  sockaddr_in6 v6{};
  v6.sin6_family = AF_INET6;
  v6.sin6_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET6, host.c_str(), &v6.sin6_addr) == 1) {
    out.addresses.push_back(Entry(reinterpret_cast<sockaddr*>(&v6), sizeof v6));
    return true;
  }
  return false;
}

// A name under the reserved top-level domain "invalid" never exists: it is answered at once,
// without asking any name server, as RFC 6761 asks of resolvers.
bool ReservedInvalid(std::string_view host) {
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  constexpr std::string_view kInvalid = "invalid";
  if (host.size() < kInvalid.size()) return false;
  const std::string_view last = host.substr(host.size() - kInvalid.size());
  if (strncasecmp(last.data(), kInvalid.data(), kInvalid.size()) != 0) return false;
  // The suffix must be a whole label: "a.invalid" matches, "notinvalid" does not.
  return host.size() == kInvalid.size() || host[host.size() - kInvalid.size() - 1] == '.';
}

// A lookup that outlived its bound goes on in the resolver's own thread: its request stays
// here, where it is still reachable, and is never touched again.
struct Lookup {
  // Points into the three fields below, so a Lookup must keep its address while the resolver
  // works; moving the unique_ptr leaves it in place.
  gaicb request{};
  addrinfo hints{};
  std::string name;
  std::string service;
};
std::mutex abandoned_mutex;
std::vector<std::unique_ptr<Lookup>> abandoned;

std::string LookupProblem(int error) {
  switch (error) {
    case EAI_NONAME:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
    case EAI_ADDRFAMILY:
      return "no such host";
    case EAI_AGAIN:
      return "name lookup failed";
    default:
      return std::string("name lookup failed: ") + gai_strerror(error);
  }
}

}  // namespace

AddressKind KindOfAddress(const sockaddr* address) {
  if (address->sa_family == AF_INET) {
    return KindOfIpv4(ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr));
  }
  if (address->sa_family != AF_INET6) return AddressKind::kUnspecified;
  const in6_addr& a = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
  if (IN6_IS_ADDR_V4MAPPED(&a) || IN6_IS_ADDR_V4COMPAT(&a)) {
    uint32_t v4 = 0;
    std::memcpy(&v4, a.s6_addr + 12, 4);
    if (IN6_IS_ADDR_V4MAPPED(&a) || v4 != 0) return KindOfIpv4(ntohl(v4));
  }
  if (IN6_IS_ADDR_UNSPECIFIED(&a) || IN6_IS_ADDR_MULTICAST(&a)) return AddressKind::kUnspecified;
  if (IN6_IS_ADDR_LOOPBACK(&a)) return AddressKind::kLoopback;
  if (IN6_IS_ADDR_LINKLOCAL(&a) || IN6_IS_ADDR_SITELOCAL(&a)) return AddressKind::kLinkLocal;
  if ((a.s6_addr[0] & 0xFE) == 0xFC) return AddressKind::kPrivate;
  return AddressKind::kPublic;
}

std::string_view AddressKindName(AddressKind kind) {
  switch (kind) {
    case AddressKind::kPublic:
      return "public";
    case AddressKind::kLoopback:
      return "loopback";
    case AddressKind::kLinkLocal:
      return "link-local";
    case AddressKind::kPrivate:
      return "private";
    case AddressKind::kUnspecified:
      return "unusable";
  }
  return "unusable";
}

Resolution ResolveHost(std::string_view host_in, int port, std::chrono::milliseconds bound) {
  Resolution out;
  std::string host(host_in);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  // The port is checked before Literal narrows it to 16 bits, where 65536 would become 0.
  if (host.empty() || port < 1 || port > 65535) {
    out.problem = "no such host";
    return out;
  }
  if (Literal(host, port, out)) return out;
  if (ReservedInvalid(host)) {
    out.problem = "no such host";
    return out;
  }

  auto lookup = std::make_unique<Lookup>();
  lookup->name = host;
  lookup->service = std::to_string(port);
  lookup->hints.ai_family = AF_UNSPEC;
  // Without a socket type the resolver would list an address once for each type.
  lookup->hints.ai_socktype = SOCK_STREAM;
  lookup->hints.ai_flags = AI_NUMERICSERV;
  lookup->request.ar_name = lookup->name.c_str();
  lookup->request.ar_service = lookup->service.c_str();
  lookup->request.ar_request = &lookup->hints;
  gaicb* list[] = {&lookup->request};
  if (getaddrinfo_a(GAI_NOWAIT, list, 1, nullptr) != 0) {
    out.problem = "name lookup failed";
    return out;
  }
  const auto deadline = Clock::now() + bound;
  int error = EAI_INPROGRESS;
  // gai_suspend can return early, on a signal for instance, so the state is asked again and the
  // wait worked out afresh from the deadline; 2.5 seconds left become 2 s and 500000000 ns.
  while ((error = gai_error(&lookup->request)) == EAI_INPROGRESS) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) break;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    const timespec wait{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    const gaicb* waiting[] = {&lookup->request};
    gai_suspend(waiting, 1, &wait);
  }
  if (error == EAI_INPROGRESS) {
    // A cancelled request is no longer used by the resolver and is freed on return. Otherwise the
    // resolver may still write to it, so ownership moves to the list.
    if (gai_cancel(&lookup->request) != EAI_CANCELED) {
      const std::lock_guard<std::mutex> hold(abandoned_mutex);
      abandoned.push_back(std::move(lookup));
    }
    out.problem = "timed out";
    return out;
  }
  if (error != 0) {
    out.problem = LookupProblem(error);
    return out;
  }
  for (const addrinfo* a = lookup->request.ar_result; a != nullptr; a = a->ai_next) {
    if (a->ai_family == AF_INET || a->ai_family == AF_INET6) {
      out.addresses.push_back(Entry(a->ai_addr, a->ai_addrlen));
    }
  }
  freeaddrinfo(lookup->request.ar_result);
  if (out.addresses.empty()) out.problem = "no such host";
  return out;
}

Connection ConnectTcp(const Resolution& resolution, bool allow_private,
                      std::chrono::milliseconds bound) {
  Connection out;
  const auto start = Clock::now();
  const auto deadline = start + bound;
  // Stands if the list is empty; otherwise a skipped or failed address replaces it.
  out.problem = resolution.problem.empty() ? "no such host" : resolution.problem;
  bool tried = false;
  for (const ResolvedAddress& address : resolution.addresses) {
    if (address.kind == AddressKind::kUnspecified ||
        (address.kind != AddressKind::kPublic && !allow_private)) {
      // A skip is reported only while nothing has been tried, so "refused" from a public address
      // is not hidden by a private one after it.
      if (!tried) out.problem = std::string(AddressKindName(address.kind)) + " address";
      continue;
    }
    tried = true;
    UniqueFd fd(socket(address.address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.Valid()) {
      out.problem = std::string("no socket: ") + std::strerror(errno);
      continue;
    }
    int result =
        connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address.address), address.length);
    int error = result == 0 ? 0 : errno;
    if (error == EINPROGRESS) {
      // Stays the outcome if poll runs out of time or fails. Once poll reports the socket ready,
      // SO_ERROR replaces it with the real result, 0 when connected; writability alone would not
      // tell success from refusal.
      error = ETIMEDOUT;
      for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd.Get(), POLLOUT, 0};
        const int ready = poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready > 0) {
          socklen_t size = sizeof error;
          if (getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
        }
        break;
      }
    }
    if (error == 0) {
      // Non-blocking mode served only to bound the connect; the caller gets a blocking socket.
      fcntl(fd.Get(), F_SETFL, fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
      out.fd = std::move(fd);
      out.problem.clear();
      out.peer = address.text;
      break;
    }
    switch (error) {
      case ECONNREFUSED:
        out.problem = "refused";
        break;
      case ETIMEDOUT:
        out.problem = "timed out";
        break;
      case ENETUNREACH:
      case EHOSTUNREACH:
        out.problem = "unreachable";
        break;
      default:
        out.problem = std::strerror(error);
    }
    // All addresses share one deadline: with a bound of 10 seconds, a refusal after 1 leaves 9 for
    // the rest.
    if (Clock::now() >= deadline) break;
  }
  // Counts the failed tries too, and is set on failure as well.
  out.took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  return out;
}

}  // namespace bk
