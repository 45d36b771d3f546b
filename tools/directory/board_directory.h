// A board as the BBS directories list it, in no file's format: the readers of the directory
// formats give it, the writers take it. Every text is UTF-8 without control bytes.
#pragma once

#include <string>
#include <vector>

namespace bk {

enum class ServiceProtocol { kTelnet, kSsh, kRlogin };

struct DirectoryService {
  ServiceProtocol protocol = ServiceProtocol::kTelnet;
  std::string host;  // RFC 1123 name or IPv4/IPv6 literal (no brackets), as read
  int port = 0;      // 1-65535

  friend bool operator==(const DirectoryService&, const DirectoryService&) = default;
};

struct DirectoryBoard {
  std::string name, sysop, email, location, software, web, phone;  // UTF-8
  std::vector<DirectoryService> services;  // in the order the source gives them
  std::vector<std::string> description;    // up to 5 lines
  std::vector<std::string> networks;       // the message networks' names
  int nodes = 0;                           // 0 when not known
  // The dial-up line's lowest and highest connect speed in bits a second; 0 when not known.
  int min_rate = 0, max_rate = 0;

  friend bool operator==(const DirectoryBoard&, const DirectoryBoard&) = default;
};

// One file read: the boards, and for each entry refused, why (1-based entry/line in the file;
// 0 when the whole file is refused). A service left out of a board that was kept is listed here
// too, under its board's entry, with a reason that says it was skipped.
struct DirectoryRefusal {
  int entry;
  std::string reason;

  friend bool operator==(const DirectoryRefusal&, const DirectoryRefusal&) = default;
};

struct DirectoryFile {
  std::vector<DirectoryBoard> boards;
  std::vector<DirectoryRefusal> refused;
};

enum class DirectoryFormat { kUnknown, kTelnetGuideCsv, kSyncTermList, kSbbsListJson };

}  // namespace bk
