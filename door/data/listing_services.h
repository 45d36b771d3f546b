// A listing's Internet services: the telnet, SSH and rlogin hosts and ports, the web address and
// the sysop's e-mail, with the checks a typed value must pass before it is kept. Pure: no files.
#pragma once

#include <string>
#include <string_view>

namespace bk {

constexpr int kDefaultTelnetPort = 23;
constexpr int kDefaultSshPort = 22;
constexpr int kDefaultRloginPort = 513;

struct ListingServices {
  std::string telnet_host;
  int telnet_port = kDefaultTelnetPort;
  std::string ssh_host;
  int ssh_port = kDefaultSshPort;
  std::string rlogin_host;
  int rlogin_port = kDefaultRloginPort;
  std::string web;    // an http:// or https:// address, or ""
  std::string email;  // or ""

  // No host, web address or e-mail (the ports alone say nothing).
  bool Empty() const;
  bool operator==(const ListingServices&) const = default;
};

// A host name of RFC 1123 labels (letters, digits, inner hyphens, 1-63 each, at most 253 in all,
// an optional final dot), a dotted-quad IPv4 address, or an IPv6 address (bare or in brackets).
// Never a port.
bool ValidServiceHost(std::string_view host);
// 1-65535.
bool ValidServicePort(int port);
// http:// or https:// (either letter case), a valid host, an optional :port of 1-65535, then an
// optional path beginning with '/', '?' or '#'; printable ASCII only, no blanks.
bool ValidWebAddress(std::string_view address);
// One '@' with text on both sides, printable ASCII, no blanks; the part after it is a host name.
bool ValidEmail(std::string_view address);

// Every text empty or valid and every port valid: what the store accepts and what it trusts when
// it reads a row back.
bool ValidServices(const ListingServices& services);

// The message for a value the prompt refuses, or "" when the value is valid.
std::string_view HostProblem(std::string_view host);
std::string_view PortProblem(int port);
std::string_view WebProblem(std::string_view address);
std::string_view EmailProblem(std::string_view address);

}  // namespace bk
