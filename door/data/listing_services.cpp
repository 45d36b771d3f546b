/*
 * Judges hosts, ports, web addresses and e-mail addresses by their text alone; nothing is looked
 * up or connected to. The web and e-mail checks cut out their host part and hand it to
 * ValidServiceHost, which sends text with brackets or colons to the IPv6 parser and the rest to
 * the name check, so a host meets the same rules wherever it stands. The message functions at the
 * end ask the same checks, so a prompt and ValidServices agree on what a filled-in value may be.
 */
#include "door/data/listing_services.h"

#include <arpa/inet.h>

#include <string>

namespace bk {
namespace {

// Refuses the blank too, and bytes above 127 whether char is signed (negative, so below ' ') or
// unsigned (above '~'). Empty text passes, so callers must catch that themselves.
bool PrintableAscii(std::string_view text) {
  for (const char c : text) {
    if (c <= ' ' || c > '~') return false;
  }
  return true;
}

// Plain ranges keep the locale out of the answer.
bool IsAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool ValidLabel(std::string_view label) {
  if (label.empty() || label.size() > 63) return false;
  if (label.front() == '-' || label.back() == '-') return false;
  for (const char c : label) {
    if (!IsAlnum(c) && c != '-') return false;
  }
  return true;
}

bool AllDigitsAndDots(std::string_view text) {
  for (const char c : text) {
    if ((c < '0' || c > '9') && c != '.') return false;
  }
  return true;
}

// inet_pton wants a terminated string and a view may be a slice, hence the copy. ValidServiceHost
// has already refused control bytes, so no NUL can cut the copy short.
bool ValidIpv4(std::string_view text) {
  in_addr address{};
  return inet_pton(AF_INET, std::string(text).c_str(), &address) == 1;
}

bool ValidIpv6(std::string_view text) {
  in6_addr address{};
  return inet_pton(AF_INET6, std::string(text).c_str(), &address) == 1;
}

bool ValidHostName(std::string_view host) {
  // Only one final dot is dropped, before the length is measured: "a.org.." still ends in an empty
  // label and fails.
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  if (host.empty() || host.size() > 253) return false;
  // Digits and dots only is an address or nothing: 300.1.1.1 is no name.
  if (AllDigitsAndDots(host)) return ValidIpv4(host);
  size_t start = 0;
  while (true) {
    const size_t dot = host.find('.', start);
    // At the last label dot is npos, and the huge count is clamped by substr to the end of the
    // host.
    const std::string_view label = host.substr(start, dot - start);
    if (!ValidLabel(label)) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

// A port of 1-65535 written in decimal digits.
bool ValidPortText(std::string_view text) {
  // Five digits at most keep value within 99999, so the sum cannot overflow; leading zeros pass,
  // "00080" being 80.
  if (text.empty() || text.size() > 5) return false;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return ValidServicePort(value);
}

// Only `text` is lowered, so `prefix` must be given in lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

bool ListingServices::Empty() const {
  return telnet_host.empty() && ssh_host.empty() && rlogin_host.empty() && web.empty() &&
         email.empty();
}

bool ValidServiceHost(std::string_view host) {
  if (host.empty() || !PrintableAscii(host)) return false;
  if (host.front() == '[') {
    return host.size() > 2 && host.back() == ']' && ValidIpv6(host.substr(1, host.size() - 2));
  }
  // No name holds a colon, so "a.org:23" goes to the IPv6 parser and fails, which keeps ports out
  // of host fields.
  if (host.find(':') != std::string_view::npos) return ValidIpv6(host);
  return ValidHostName(host);
}

bool ValidServicePort(int port) { return port >= 1 && port <= 65535; }

bool ValidWebAddress(std::string_view address) {
  if (!PrintableAscii(address)) return false;
  std::string_view rest;
  if (StartsWithNoCase(address, "https://")) {
    rest = address.substr(8);
  } else if (StartsWithNoCase(address, "http://")) {
    rest = address.substr(7);
  } else {
    return false;
  }
  const size_t path = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, path);
  if (authority.find('@') != std::string_view::npos) return false;  // no user:password@
  std::string_view host = authority;
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    // The brackets stay on, since ValidServiceHost needs them to take the text as bracketed IPv6.
    // What follows must be nothing or a colon and a port.
    host = authority.substr(0, close + 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty() && (after.front() != ':' || !ValidPortText(after.substr(1)))) return false;
  } else if (const size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    // Cutting at the last colon leaves earlier ones in the host: "::1" becomes host ":" and port
    // "1", and is refused below. "a.org:" fails here on its empty port.
    host = authority.substr(0, colon);
    if (!ValidPortText(authority.substr(colon + 1))) return false;
  }
  if (host.empty()) return false;
  // A bare IPv6 address needs its brackets in an address.
  if (host.front() != '[' && host.find(':') != std::string_view::npos) return false;
  return ValidServiceHost(host);
}

bool ValidEmail(std::string_view address) {
  if (address.size() > 254 || !PrintableAscii(address)) return false;
  const size_t at = address.find('@');
  if (at == 0 || at == std::string_view::npos) return false;
  if (address.find('@', at + 1) != std::string_view::npos) return false;
  const std::string_view domain = address.substr(at + 1);
  // The empty test must come first, as front() on an empty view is undefined.
  return !domain.empty() && domain.front() != '[' && ValidServiceHost(domain);
}

// A port is checked even when its host is empty, so an unused service must still carry a valid
// one, such as its default.
bool ValidServices(const ListingServices& s) {
  for (const std::string* host : {&s.telnet_host, &s.ssh_host, &s.rlogin_host}) {
    if (!host->empty() && !ValidServiceHost(*host)) return false;
  }
  for (const int port : {s.telnet_port, s.ssh_port, s.rlogin_port}) {
    if (!ValidServicePort(port)) return false;
  }
  return (s.web.empty() || ValidWebAddress(s.web)) && (s.email.empty() || ValidEmail(s.email));
}

// An empty host gets the last message although ValidServices accepts it, so a caller that allows
// none must test for that first.
std::string_view HostProblem(std::string_view host) {
  if (ValidServiceHost(host)) return "";
  if (host.find_first_of(" \t") != std::string_view::npos) return "A host name has no blanks.";
  return "That is not a host name or an IP address.";
}

std::string_view PortProblem(int port) {
  return ValidServicePort(port) ? "" : "A port is a number from 1 to 65535.";
}

std::string_view WebProblem(std::string_view address) {
  return ValidWebAddress(address) ? "" : "A web address begins with http:// or https://.";
}

std::string_view EmailProblem(std::string_view address) {
  return ValidEmail(address) ? "" : "That is not an e-mail address (name@host).";
}

}  // namespace bk
