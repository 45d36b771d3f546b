// Synchronet's sbbslist.json: an array of board objects, with the sysops, the services and the
// description as arrays inside each.
#include <climits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/directory/directory_formats.h"
#include "tools/directory/directory_text.h"

namespace bk {
namespace {

using directory::CleanText;
using nlohmann::json;

// Maps between JSON entries and boards in both directions, with the same limit on description
// lines for reading and writing. Each array element gets its own reader, which fills a board and
// gathers problems: a fault refuses the whole board, while a skipped service is reported and the
// board kept. Helpers record a fault and return a harmless value instead of throwing, so callers
// must test `fault` before relying on what they got. The writer leaves out unknown numbers, which
// the reader takes back as 0.
constexpr size_t kDescriptionLines = 5;
// The protocol of a service that is a telephone line, in lower case.
constexpr const char* kDialUpProtocol = "modem";

// Reads the fields of one entry. The first field of a wrong type sets `fault`; the entry is
// then refused for it.
class EntryReader {
 public:
  std::string fault;
  std::vector<std::string> skipped;  // services left out, and why

  // A text field; absent or null gives "".
  std::string Text(const json& object, const char* key, const std::string& where = "") {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return {};
    if (!it->is_string()) {
      Fail(where + key + " is not a text");
      return {};
    }
    return CleanText(it->get_ref<const std::string&>());
  }

  // A whole number in 0..INT_MAX, as a number or as a text of digits; `fallback` when absent.
  std::optional<int> Number(const json& object, const char* key, int fallback,
                            const std::string& where = "") {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return fallback;
    // The parser stores non-negative integers as unsigned, so negative and fractional numbers fall
    // through to the fault. The range is tested at full width before the cast to int.
    if (it->is_number_unsigned() && it->get<unsigned long long>() <= INT_MAX) {
      return static_cast<int>(it->get<unsigned long long>());
    }
    if (it->is_string()) {
      const std::string& digits = it->get_ref<const std::string&>();
      // At most nine digits, so the largest value, 999999999, is below INT_MAX and std::stoi
      // cannot throw. "2400" gives 2400; a sign or a blank is a fault.
      if (!digits.empty() && digits.size() <= 9 &&
          digits.find_first_not_of("0123456789") == std::string::npos) {
        return std::stoi(digits);
      }
    }
    Fail(where + key + " is not a whole number");
    return std::nullopt;
  }

  // An array field; absent or null gives an empty one.
  const json& Array(const json& object, const char* key) {
    // Static, because the function returns a reference and an absent field has no array of its own
    // to refer to.
    static const json kEmpty = json::array();
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return kEmpty;
    if (!it->is_array()) {
      Fail(std::string(key) + " is not a list");
      return kEmpty;
    }
    return *it;
  }

  void Fail(const std::string& why) {
    // Keeps the first reason, so later failures that merely follow from it do not replace it.
    if (fault.empty()) fault = why;
  }

  // A dial-up entry: its address is the telephone number, with the line's speeds beside it.
  // The board keeps the first one.
  void ReadDialUp(const json& item, int n, const std::string& where, DirectoryBoard& board) {
    const std::string number = Text(item, "address", where);
    const std::optional<int> min_rate = Number(item, "min_rate", 0, where);
    const std::optional<int> max_rate = Number(item, "max_rate", 0, where);
    // Past this point both speeds hold a value, as Number returns nothing only after setting a
    // fault. The dereferences below depend on it.
    if (!fault.empty()) return;
    const std::string entry = "service " + std::to_string(n) + " skipped: ";
    if (number.empty()) return skipped.push_back(entry + "a dial-up entry without a number");
    // A second number is reported as skipped, and the first keeps its own speeds.
    if (!board.phone.empty()) {
      return skipped.push_back(entry + "the listing keeps one telephone number");
    }
    board.phone = number;
    board.min_rate = *min_rate;
    board.max_rate = *max_rate;
  }

  void ReadService(const json& item, int n, DirectoryBoard& board) {
    const std::string where = "service " + std::to_string(n) + ": ";
    if (!item.is_object()) return Fail(where + "not an object");
    const std::string name = Text(item, "protocol", where);
    const std::optional<ServiceProtocol> protocol = directory::ProtocolFromName(name);
    if (!fault.empty()) return;
    // Must precede the test of `protocol`: "modem" is not in the protocol table, so the lookup
    // above finds nothing for it.
    if (directory::AsciiLower(name) == kDialUpProtocol) return ReadDialUp(item, n, where, board);
    if (!protocol) {
      skipped.push_back("service " + std::to_string(n) + " skipped: protocol \"" + name +
                        "\" is not Telnet, SSH or RLogin");
      return;
    }
    DirectoryService service{*protocol, Text(item, "address", where), 0};
    // A missing port becomes the protocol's default, such as 22 for SSH. A port given as 0 is a
    // whole number and passes here, but ValidPort then refuses it.
    const std::optional<int> port = Number(item, "port", directory::DefaultPort(*protocol), where);
    if (!fault.empty()) return;
    // A bad address or port refuses the whole board, unlike an unknown protocol, which costs only
    // that service.
    if (!ValidHost(service.host)) return Fail(where + "bad address \"" + service.host + "\"");
    if (!ValidPort(*port)) return Fail(where + "bad port " + std::to_string(*port));
    service.port = *port;
    board.services.push_back(service);
  }

  void ReadBoard(const json& entry, DirectoryBoard& board) {
    if (!entry.is_object()) return Fail("not an object");
    board.name = Text(entry, "name");
    if (fault.empty() && board.name.empty()) Fail("no board name");
    const json& sysops = Array(entry, "sysop");
    if (!sysops.empty()) {
      // Only the first sysop is read; further ones are neither kept nor checked.
      if (!sysops[0].is_object()) return Fail("sysop 1 is not an object");
      board.sysop = Text(sysops[0], "name", "sysop 1: ");
      board.email = Text(sysops[0], "email", "sysop 1: ");
    }
    const json& services = Array(entry, "service");
    // Stops at the first fault, as the board is refused then anyway.
    for (size_t s = 0; s < services.size() && fault.empty(); ++s) {
      ReadService(services[s], static_cast<int>(s) + 1, board);
    }
    const json& networks = Array(entry, "network");
    for (size_t w = 0; w < networks.size() && fault.empty(); ++w) {
      const std::string where = "network " + std::to_string(w + 1) + ": ";
      if (!networks[w].is_object()) return Fail(where + "not an object");
      std::string network = Text(networks[w], "name", where);
      // A network without a name is dropped silently.
      if (!network.empty()) board.networks.push_back(std::move(network));
    }
    board.location = Text(entry, "location");
    board.software = Text(entry, "software");
    board.web = Text(entry, "web_site");
    const json& description = Array(entry, "description");
    // Lines past the fifth are ignored, whatever their type.
    for (size_t d = 0; d < description.size() && d < kDescriptionLines; ++d) {
      if (!description[d].is_string()) return Fail("description is not a list of texts");
      board.description.push_back(CleanText(description[d].get_ref<const std::string&>()));
    }
    const auto terminal = entry.find("terminal");
    if (terminal != entry.end() && !terminal->is_null()) {
      if (!terminal->is_object()) return Fail("terminal is not an object");
      // Nothing comes back only together with a fault, so the 0 used here never reaches a board
      // that is kept.
      board.nodes = Number(*terminal, "nodes", 0, "terminal: ").value_or(0);
    }
  }
};

}  // namespace

DirectoryFile ReadSbbsListJson(std::string_view content) {
  DirectoryFile file;
  json document;
  try {
    document = json::parse(directory::SkipBom(content));
  } catch (const json::parse_error& e) {
    file.refused.push_back({0, "not valid JSON (byte " + std::to_string(e.byte) + ")"});
    return file;
  }
  // A file holding a single board object is treated as a list of one, and its entry number is 1.
  if (document.is_object()) document = json::array({std::move(document)});
  if (!document.is_array()) {
    file.refused.push_back({0, "the file holds no list of boards"});
    return file;
  }
  for (size_t e = 0; e < document.size(); ++e) {
    const int entry = static_cast<int>(e) + 1;
    EntryReader reader;
    DirectoryBoard board;
    reader.ReadBoard(document[e], board);
    // A refused board is reported once, by its fault; its skipped services are not listed.
    if (!reader.fault.empty()) {
      file.refused.push_back({entry, reader.fault});
      continue;
    }
    for (const std::string& why : reader.skipped) file.refused.push_back({entry, why});
    file.boards.push_back(std::move(board));
  }
  return file;
}

std::string WriteSbbsListJson(const std::vector<DirectoryBoard>& boards) {
  using nlohmann::ordered_json;
  // The ordered kind keeps keys in the order they are assigned below, where the plain one would
  // sort them.
  ordered_json list = ordered_json::array();
  for (const DirectoryBoard& board : boards) {
    ordered_json entry;
    entry["name"] = board.name;
    entry["sysop"] = ordered_json::array();
    // With neither name nor address the list stays empty, which ReadBoard takes as no sysop.
    if (!board.sysop.empty() || !board.email.empty()) {
      entry["sysop"].push_back({{"name", board.sysop}, {"email", board.email}});
    }
    entry["service"] = ordered_json::array();
    for (const DirectoryService& service : board.services) {
      entry["service"].push_back({{"protocol", directory::ProtocolName(service.protocol)},
                                  {"address", service.host},
                                  {"port", service.port}});
    }
    if (!board.phone.empty()) {
      ordered_json dial_up = {{"protocol", "Modem"}, {"address", board.phone}};
      // A speed of 0 means not known and is left out; ReadDialUp gives 0 for the missing key, so
      // the board reads back the same.
      if (board.min_rate > 0) dial_up["min_rate"] = board.min_rate;
      if (board.max_rate > 0) dial_up["max_rate"] = board.max_rate;
      entry["service"].push_back(std::move(dial_up));
    }
    entry["location"] = board.location;
    entry["software"] = board.software;
    entry["web_site"] = board.web;
    entry["network"] = ordered_json::array();
    for (const std::string& network : board.networks) {
      entry["network"].push_back({{"name", network}});
    }
    entry["description"] = ordered_json::array();
    for (size_t d = 0; d < board.description.size() && d < kDescriptionLines; ++d) {
      entry["description"].push_back(board.description[d]);
    }
    if (board.nodes > 0) entry["terminal"] = {{"nodes", board.nodes}};
    list.push_back(std::move(entry));
  }
  // Two blanks of indent, with UTF-8 written as it is rather than escaped. The replace handler
  // puts U+FFFD for invalid UTF-8, where the default one would throw and lose the whole list.
  return list.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace bk
