// Printing the directory records in test failures, and running Python's configparser over a
// written SyncTERM list.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tools/directory/board_directory.h"

namespace bk {

using Refusals = std::vector<DirectoryRefusal>;
// Short names that keep the expected service lists readable, as in {kTelnet, "bell.example", 23}.
constexpr ServiceProtocol kTelnet = ServiceProtocol::kTelnet;
constexpr ServiceProtocol kSsh = ServiceProtocol::kSsh;
constexpr ServiceProtocol kRlogin = ServiceProtocol::kRlogin;

// A board with only a name and its services.
inline DirectoryBoard Board(std::string name, std::vector<DirectoryService> services) {
  // All other fields keep their initial values, so comparing with this board also checks that a
  // reader left them unset.
  DirectoryBoard b;
  b.name = std::move(name);
  b.services = std::move(services);
  return b;
}

inline const char* ProtocolText(ServiceProtocol p) {
  // Without a default label a compiler can warn when a protocol is added and not handled; the
  // return below covers values outside the enumeration.
  switch (p) {
    case ServiceProtocol::kTelnet:
      return "telnet";
    case ServiceProtocol::kSsh:
      return "ssh";
    case ServiceProtocol::kRlogin:
      return "rlogin";
  }
  return "?";
}

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of the
// type it prints.
inline void PrintTo(const DirectoryService& s, std::ostream* os) {
  *os << ProtocolText(s.protocol) << "://" << s.host << ":" << s.port;
}

// A field that is compared but not printed here would let two unequal boards look the same in a
// failure.
inline void PrintTo(const DirectoryBoard& b, std::ostream* os) {
  *os << "{name=\"" << b.name << "\" sysop=\"" << b.sysop << "\" email=\"" << b.email
      << "\" location=\"" << b.location << "\" software=\"" << b.software << "\" web=\"" << b.web
      << "\" phone=\"" << b.phone << "\" rates=" << b.min_rate << "-" << b.max_rate
      << " nodes=" << b.nodes << " services=[";
  for (const DirectoryService& s : b.services) {
    PrintTo(s, os);
    *os << " ";
  }
  *os << "] description=[";
  // The quotes make blank lines and trailing spaces visible.
  for (const std::string& line : b.description) *os << "\"" << line << "\" ";
  *os << "] networks=[";
  for (const std::string& network : b.networks) *os << "\"" << network << "\" ";
  *os << "]}";
}

// Printed in the same order as the expected lists are written: entry, then reason.
inline void PrintTo(const DirectoryRefusal& r, std::ostream* os) {
  *os << "{" << r.entry << ", \"" << r.reason << "\"}";
}

}  // namespace bk
