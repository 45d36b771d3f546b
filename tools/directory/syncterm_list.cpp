// SyncTERM's dialing directory, syncterm.lst: an INI file with one section a dialing entry,
// named for the board. Sections naming the same board become one board with several services.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tools/directory/directory_formats.h"
#include "tools/directory/directory_text.h"

namespace bk {
namespace {

using directory::AsciiLower;
using directory::CleanText;
using directory::TrimBlanks;

struct Section {
  int line = 0;
  std::string_view name;
  std::map<std::string, std::string_view> keys;  // key in lower case; the last one given wins
};

std::vector<Section> SplitSections(std::string_view content) {
  std::vector<Section> sections;
  const std::vector<std::string_view> lines = directory::SplitLines(directory::SkipBom(content));
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string_view line = TrimBlanks(lines[n]);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      const size_t close = line.rfind(']');
      const std::string_view name =
          close == std::string_view::npos ? line.substr(1) : line.substr(1, close - 1);
      sections.push_back({static_cast<int>(n) + 1, name, {}});
      continue;
    }
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos || sections.empty()) continue;
    sections.back().keys[AsciiLower(TrimBlanks(line.substr(0, equals)))] =
        TrimBlanks(line.substr(equals + 1));
  }
  return sections;
}

std::optional<std::string_view> KeyOf(const Section& section, const char* key) {
  const auto it = section.keys.find(key);
  if (it == section.keys.end()) return std::nullopt;
  return it->second;
}

// The connection type of a dial-up entry, whose address is the telephone number.
constexpr const char* kDialUpType = "Modem";

// The board's name without the label the writer adds to tell a board's entries apart:
// " (SSH)" naming the section's own connection type, perhaps followed by " 2", " 3", ...
std::string WithoutServiceLabel(std::string name, std::string_view type) {
  std::string_view rest = name;
  while (!rest.empty() && rest.back() >= '0' && rest.back() <= '9') rest.remove_suffix(1);
  if (rest.size() < name.size() && rest.ends_with(' ')) {
    rest.remove_suffix(1);
  } else {
    rest = name;
  }
  const std::string label = AsciiLower(" (" + std::string(type) + ")");
  if (AsciiLower(rest).ends_with(label)) {
    name.resize(rest.size() - label.size());
  }
  return name;
}

// Splits "host:port" when the whole address is no host itself; "[v6]:port" as well, and a
// bracketed literal alone loses its brackets.
void SplitHostPort(std::string& host, int& port) {
  std::string_view address = host;
  if (address.size() > 2 && address.front() == '[' && address.back() == ']' &&
      ValidHost(address.substr(1, address.size() - 2))) {
    host = std::string(address.substr(1, address.size() - 2));
    return;
  }
  const size_t colon = address.rfind(':');
  if (colon == std::string_view::npos || ValidHost(address)) return;
  std::string_view name = address.substr(0, colon);
  if (name.size() > 2 && name.front() == '[' && name.back() == ']') {
    name = name.substr(1, name.size() - 2);
  }
  const std::optional<int> given = directory::ParsePort(address.substr(colon + 1));
  if (!given || !ValidHost(name)) return;
  port = *given;
  host = std::string(name);
}

// A dial-up entry's board: its name, its telephone number and location.
std::string ReadDialUpSection(const Section& section, DirectoryBoard& board) {
  board.name = CleanText(WithoutServiceLabel(CleanText(section.name), kDialUpType));
  if (board.name.empty()) return "no board name";
  board.phone = CleanText(KeyOf(section, "address").value_or(""));
  if (board.phone.empty()) return "no telephone number";
  board.location = CleanText(KeyOf(section, "comment").value_or(""));
  return {};
}

// The board and service of one section (a dial-up entry gives its board the telephone number
// and no service), or the reason it is refused.
std::string ReadSection(const Section& section, DirectoryBoard& board) {
  DirectoryService service;
  // Without a connection type SyncTERM dials SSH.
  service.protocol = ServiceProtocol::kSsh;
  if (const auto type = KeyOf(section, "connectiontype")) {
    if (AsciiLower(TrimBlanks(*type)) == AsciiLower(kDialUpType)) {
      return ReadDialUpSection(section, board);
    }
    const std::optional<ServiceProtocol> protocol = directory::ProtocolFromName(*type);
    if (!protocol) {
      return "connection type \"" + CleanText(*type) + "\" is not Telnet, SSH or RLogin";
    }
    service.protocol = *protocol;
  }
  board.name = CleanText(
      WithoutServiceLabel(CleanText(section.name), directory::ProtocolName(service.protocol)));
  if (board.name.empty()) return "no board name";

  service.host = CleanText(KeyOf(section, "address").value_or(""));
  if (service.host.empty()) return "no address";
  service.port = directory::DefaultPort(service.protocol);
  // An empty Port is no port given.
  if (const auto port = KeyOf(section, "port"); port && !port->empty()) {
    const std::optional<int> given = directory::ParsePort(*port);
    if (!given) return "bad port \"" + CleanText(*port) + "\"";
    service.port = *given;
  } else {
    SplitHostPort(service.host, service.port);
  }
  if (!ValidHost(service.host)) return "bad address \"" + service.host + "\"";
  board.location = CleanText(KeyOf(section, "comment").value_or(""));
  board.services.push_back(service);
  return {};
}

// A board name as a section name may hold it: no brackets, no line ends.
std::string SectionName(const DirectoryBoard& board) {
  std::string name;
  for (char c : board.name) {
    if (c == '[') {
      name += '(';
    } else if (c == ']') {
      name += ')';
    } else {
      name += (static_cast<uint8_t>(c) < 32 || c == 127) ? ' ' : c;
    }
  }
  name = std::string(TrimBlanks(name));
  if (name.empty() && !board.services.empty()) name = CleanText(board.services[0].host);
  return name;
}

// The first of "name", "name (SSH)", "name (SSH) 2", ... not yet taken (in any letter case).
std::string UniqueSectionName(const std::string& name, std::string_view type,
                              std::set<std::string>& taken) {
  std::string candidate = name;
  const std::string labelled = name + " (" + std::string(type) + ")";
  for (int n = 1; !taken.insert(AsciiLower(candidate)).second; ++n) {
    candidate = n == 1 ? labelled : labelled + " " + std::to_string(n);
  }
  return candidate;
}

}  // namespace

DirectoryFile ReadSyncTermList(std::string_view content) {
  DirectoryFile file;
  std::map<std::string, size_t> by_name;  // normalised name -> place in file.boards
  for (const Section& section : SplitSections(content)) {
    DirectoryBoard board;
    const std::string reason = ReadSection(section, board);
    if (!reason.empty()) {
      file.refused.push_back({section.line, reason});
      continue;
    }
    const auto [it, added] =
        by_name.try_emplace(NormalisedBoardName(board.name), file.boards.size());
    if (added) {
      file.boards.push_back(std::move(board));
      continue;
    }
    DirectoryBoard& first = file.boards[it->second];
    if (!board.services.empty()) first.services.push_back(board.services[0]);
    if (first.phone.empty()) first.phone = board.phone;
    if (first.location.empty()) first.location = board.location;
  }
  return file;
}

std::string WriteSyncTermList(const std::vector<DirectoryBoard>& boards) {
  std::string out;
  std::set<std::string> taken;
  for (const DirectoryBoard& board : boards) {
    const std::string name = SectionName(board);
    for (const DirectoryService& service : board.services) {
      const char* type = directory::ProtocolName(service.protocol);
      out += "[" + UniqueSectionName(name, type, taken) + "]\n";
      out += "Address=" + CleanText(service.host) + "\n";
      out += "Port=" + std::to_string(service.port) + "\n";
      out += std::string("ConnectionType=") + type + "\n";
      out += "Comment=" + CleanText(board.location) + "\n\n";
    }
    // SyncTERM dials the Address of a Modem entry; it has no port.
    const std::string phone = CleanText(board.phone);
    if (!phone.empty() && !name.empty()) {
      out += "[" + UniqueSectionName(name, kDialUpType, taken) + "]\n";
      out += "Address=" + phone + "\n";
      out += std::string("ConnectionType=") + kDialUpType + "\n";
      out += "Comment=" + CleanText(board.location) + "\n\n";
    }
  }
  return out;
}

}  // namespace bk
