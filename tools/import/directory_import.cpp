// One directory file imported: read whole, every board decided against the list as it is, then
// written under one hold of the listing file lock after the decisions are checked again.
#include "tools/import/directory_import.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "door/base/text.h"
#include "door/data/listing_db.h"
#include "door/data/listing_scan.h"
#include "door/data/services_store.h"
#include "door/runtime/environment.h"
#include "platform/files.h"
#include "tools/directory/directory_formats.h"
#include "tools/directory/directory_text.h"
#include "tools/export/web_export.h"

namespace bk {
namespace {

namespace L = listing_layout;

// The store logs why in the door's log.
constexpr const char* kServicesNotSaved =
    "its services were not saved: BrdKeep.Svc could not be written (the door's log says why)";
using directory::AsciiLower;
using directory::TrimBlanks;

// UTF-8 text as a field of the record holds it.
std::string Field(std::string_view utf8, size_t capacity, std::vector<std::string>* unmapped) {
  // Conversion comes before the cut because CP437 text has one byte a character, so cutting at
  // capacity never splits one, as it could in UTF-8. Characters past the cut are still reported in
  // *unmapped, since the whole text is converted.
  std::string text = Utf8ToCp437(TrimBlanks(utf8), unmapped);
  if (text.size() > capacity) text.resize(capacity);
  return text;
}

// Kept as text so that leading zeros survive, as in the last four digits "0100".
struct NorthAmericanPhone {
  std::string area, exchange, last_four;
};

// A number of ten digits (eleven with the leading 1), written with nothing but digits, blanks
// and the usual punctuation, whose area code and exchange begin with 2-9.
std::optional<NorthAmericanPhone> ParseNorthAmericanPhone(std::string_view text) {
  // For example "1-212-555-0100" gives "12125550100"; the leading 1 is dropped and 212, 555 and
  // 0100 remain.
  std::string digits;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      digits += c;
    } else if (std::string_view(" ()-.+/").find(c) == std::string_view::npos) {
      // One other character, such as the "x" of an extension, rejects the whole text;
      // ListingFromBoard then keeps it as it was written.
      return std::nullopt;
    }
  }
  if (digits.size() == 11 && digits[0] == '1') digits.erase(0, 1);
  // The length is tested first, so digits[0] and digits[3] exist when they are read. Both are
  // known to be digits, so a test for 0 and 1 is enough.
  if (digits.size() != 10 || digits[0] < '2' || digits[3] < '2') return std::nullopt;
  return NorthAmericanPhone{digits.substr(0, 3), digits.substr(3, 3), digits.substr(6, 4)};
}

// Host names compare without regard to case, so "BBS.Foo" and 23 become "bbs.foo:23". The port is
// part of the key: one host with two ports can be two boards.
std::string AddressKey(std::string_view host, int port) {
  return AsciiLower(host) + ":" + std::to_string(port);
}

// The addresses a listing's services give, as AddressKey makes them.
std::vector<std::string> AddressKeys(const ListingServices& s) {
  // An empty host means the listing has no service of that kind. The keys don't name the protocol,
  // so a telnet address also matches an SSH address with the same host and port.
  std::vector<std::string> keys;
  if (!s.telnet_host.empty()) keys.push_back(AddressKey(s.telnet_host, s.telnet_port));
  if (!s.ssh_host.empty()) keys.push_back(AddressKey(s.ssh_host, s.ssh_port));
  if (!s.rlogin_host.empty()) keys.push_back(AddressKey(s.rlogin_host, s.rlogin_port));
  return keys;
}

// Both the listings read and the boards of the file get their key from the record's text. A name
// that was cut or had characters replaced on its way into CP437 therefore still matches itself on
// the next import.
std::string NameKey(const ListingRecord& listing) {
  return NormalisedBoardName(Cp437ToUtf8(listing.BoardName));
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// A number the board can be dialled at: a listing without one ("" or the "() -" of a listing
// added without a number) is never a duplicate of another.
bool HasNumber(const ListingRecord& listing) {
  return std::any_of(listing.PhoneText.begin(), listing.PhoneText.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// Both tests must hold before an import may change a listing; ListingFromBoard sets the two fields
// they look at.
bool ImportedHere(const ListingRecord& listing) {
  return EffectiveStatus(listing.Status) == kStatusEntered && listing.InfoBy == kImportedInfoBy;
}

// Where a board was found: a listing of the file (record > 0) or a board decided earlier in
// this run (plan >= 0).
struct Found {
  // Record numbers start at 1 and plan indexes at 0, so the defaults lie outside both ranges and
  // mean "not this kind".
  int record = 0;
  int plan = -1;
};

// The listings the boards are matched against: by first address and by normalised name.
class ListIndex {
 public:
  void Add(const std::string& name_key, const std::vector<std::string>& address_keys, Found at) {
    // try_emplace keeps the first entry for a key: of two listings with one name the lower number
    // is found, and a board of the file never displaces a listing. An empty name is not indexed,
    // or nameless listings would all match each other.
    if (!name_key.empty()) by_name_.try_emplace(name_key, at);
    for (const std::string& key : address_keys) by_address_.try_emplace(key, at);
  }
  std::optional<Found> Find(const std::string& name_key, const std::string& first_address) const {
    // The address decides before the name, so a board that was renamed but kept its address is
    // still found. The name is tried only when there is no address or nobody has it.
    if (!first_address.empty()) {
      if (auto it = by_address_.find(first_address); it != by_address_.end()) return it->second;
    }
    if (auto it = by_name_.find(name_key); it != by_name_.end()) return it->second;
    return std::nullopt;
  }

 private:
  std::unordered_map<std::string, Found> by_name_, by_address_;
};

// Only boards that are to be written become plans. Found::plan and plan_of_record hold indexes
// into the vector of plans, so plans may be appended but not reordered or removed.
struct Plan {
  bool update = false;
  ListingRecord seen;  // an update: the listing as it was read
  ListingRecord listing;
  ListingServices services;
  std::string label;  // the board's name, quoted
  std::string name_key, first_address;
};

// Taken from the board as the file gives it, before ServicesFromBoard leaves anything out. Without
// a service it is empty, and ListIndex::Find goes by name alone.
std::string FirstAddress(const DirectoryBoard& board) {
  return board.services.empty() ? std::string()
                                : AddressKey(board.services[0].host, board.services[0].port);
}

std::optional<std::string> ReadWhole(const std::string& path, std::string* why) {
  std::string content;
  // Tells a file that was turned down for its kind or size from one where the system reported an
  // error; only the latter has an operation and DOS error worth showing. What had been read by
  // then is dropped.
  ReadRefusal refusal = ReadRefusal::kNone;
  const FileStatus status = ReadRegularFile(
      path, kMostDirectoryBytes,
      [&content](std::string_view piece) {
        content.append(piece);
        return true;
      },
      &refusal);
  if (status.ok()) return content;
  *why = refusal == ReadRefusal::kNotRegular ? "not a plain file"
         : refusal == ReadRefusal::kTooLong
             ? "larger than " + std::to_string(kMostDirectoryBytes / (1024 * 1024)) + " MB"
             : std::string("cannot be read (") + status.operation + " failed, DOS error " +
                   std::to_string(status.dos_error) + ")";
  return std::nullopt;
}

// 5000 ms reads "5 seconds", while 1500 ms stays "1500 ms" because whole seconds would misstate
// it.
std::string WaitText(std::chrono::milliseconds wait) {
  if (wait.count() % 1000 != 0) return std::to_string(wait.count()) + " ms";
  return std::to_string(wait.count() / 1000) + " seconds";
}

}  // namespace

ListingRecord ListingFromBoard(const DirectoryBoard& board, std::vector<std::string>* unmapped) {
  // A field left empty here means the board did not give it, which is what MergedListing relies
  // on. The record number is not set: a new listing gets its number only under the lock.
  ListingRecord r;
  r.BoardName = Field(board.name, L::kText60, unmapped);
  r.SysopName = Field(board.sysop, L::kText60, unmapped);
  // "City, ST": the text after the last comma is the state; no comma, or nothing on one side of
  // it, leaves the whole location the city.
  const std::string_view location = TrimBlanks(board.location);
  // Searching from the end makes "Portland, Maine, USA" the city "Portland, Maine" and the state
  // "USA", while "Paris," stays whole as the city.
  const size_t comma = location.rfind(',');
  if (comma != std::string_view::npos && !TrimBlanks(location.substr(0, comma)).empty() &&
      !TrimBlanks(location.substr(comma + 1)).empty()) {
    r.City = Field(location.substr(0, comma), L::kText60, unmapped);
    r.State = Field(location.substr(comma + 1), L::kText60, unmapped);
  } else {
    r.City = Field(location, L::kText60, unmapped);
  }
  if (const auto phone = ParseNorthAmericanPhone(board.phone)) {
    // Every accepted spelling ends up in the one form "(212) 555-0100". The search for duplicate
    // numbers compares PhoneText byte for byte, so without this "212.555.0100" would pass as
    // another number.
    r.AreaCode = phone->area;
    r.Exchange = phone->exchange;
    r.LastFour = phone->last_four;
    r.PhoneText = "(" + phone->area + ") " + phone->exchange + "-" + phone->last_four;
  } else {
    // A number of another form is kept as text only, with the three parts left empty.
    r.PhoneText = Field(board.phone, L::kText60, unmapped);
  }
  r.SoftwareName = Field(board.software, L::kText60, unmapped);
  r.SoftwareText = r.SoftwareName;
  std::string networks;
  for (const std::string& network : board.networks) {
    // Blank entries are passed over so that no stray ", " appears: "A", "", "B" gives "A, B". The
    // capacity applies to the joined text, so the last name may be cut short.
    if (TrimBlanks(network).empty()) continue;
    if (!networks.empty()) networks += ", ";
    networks += TrimBlanks(network);
  }
  r.Networks = Field(networks, L::kText60, unmapped);
  // The range as the door composes it, when the board gives both ends.
  if (board.min_rate > 0 && board.max_rate > 0) {
    // With only one end given all three fields keep their defaults, and the empty BaudText tells
    // MergedListing to leave the old range alone.
    r.MinBaud = board.min_rate;
    r.MaxBaud = board.max_rate;
    r.BaudText = std::to_string(r.MinBaud) + " - " + std::to_string(r.MaxBaud);
  }
  size_t line = 0;
  for (const std::string& text : board.description) {
    // The record has a fixed number of comment lines and further text is dropped. Blank lines are
    // passed over without using one up.
    if (line == r.Comment.size()) break;
    if (TrimBlanks(text).empty()) continue;
    r.Comment[line++] = Field(text, L::kText60, unmapped);
  }
  // Clamped before the cast, because 40000 does not fit 16 bits signed; it becomes 32767, and a
  // negative count becomes 0.
  r.Nodes = static_cast<int16_t>(std::clamp(board.nodes, 0, 32767));
  r.SpareText = "0";
  // These two values mark the listing as the importer's own, so that ImportedHere lets a later
  // import update it.
  r.InfoBy = kImportedInfoBy;
  r.Status = kStatusEntered;
  return r;
}

ListingServices ServicesFromBoard(const DirectoryBoard& board, std::vector<std::string>* notes) {
  ListingServices s;
  // Indexed by the protocol's numeric value, so those values must stay within 0 to 2; another
  // protocol needs a longer array as well as a case in the switch below.
  bool have[3] = {false, false, false};
  for (const DirectoryService& service : board.services) {
    const auto kind = static_cast<size_t>(service.protocol);
    const std::string shown = std::string(directory::ProtocolName(service.protocol)) + " " +
                              service.host + ":" + std::to_string(service.port);
    if (have[kind]) {
      notes->push_back(shown + " left out: the listing keeps one service of each kind");
      continue;
    }
    if (!ValidServiceHost(service.host) || !ValidServicePort(service.port)) {
      notes->push_back(shown + " left out: not a host and port the list keeps");
      continue;
    }
    // Set only after the host and port passed, so a bad first telnet entry does not keep a good
    // second one out.
    have[kind] = true;
    switch (service.protocol) {
      case ServiceProtocol::kTelnet:
        s.telnet_host = service.host;
        s.telnet_port = service.port;
        break;
      case ServiceProtocol::kSsh:
        s.ssh_host = service.host;
        s.ssh_port = service.port;
        break;
      case ServiceProtocol::kRlogin:
        s.rlogin_host = service.host;
        s.rlogin_port = service.port;
        break;
    }
  }
  const std::string web(TrimBlanks(board.web));
  if (ValidWebAddress(web)) {
    s.web = web;
  } else if (!web.empty() && ValidWebAddress("http://" + web)) {
    s.web = "http://" + web;
  } else if (!web.empty()) {
    notes->push_back("web address " + Quoted(web) + " left out: " + std::string(WebProblem(web)));
  }
  const std::string email(TrimBlanks(board.email));
  if (ValidEmail(email)) {
    s.email = email;
  } else if (!email.empty()) {
    notes->push_back("e-mail " + Quoted(email) + " left out: " + std::string(EmailProblem(email)));
  }
  return s;
}

ListingRecord MergedListing(const ListingRecord& into, const ListingRecord& from) {
  ListingRecord r = into;
  // An empty value never overwrites, so a directory that lacks a field cannot erase what an
  // earlier import brought.
  auto take = [](std::string& field, const std::string& given) {
    if (!given.empty()) field = given;
  };
  take(r.BoardName, from.BoardName);
  take(r.SysopName, from.SysopName);
  take(r.City, from.City);
  take(r.State, from.State);
  // The four telephone fields move together, or the area code of one number could end up beside
  // the text of another. A number kept only as text thus also clears the old parts.
  if (!from.PhoneText.empty()) {
    r.AreaCode = from.AreaCode;
    r.Exchange = from.Exchange;
    r.LastFour = from.LastFour;
    r.PhoneText = from.PhoneText;
  }
  take(r.SoftwareName, from.SoftwareName);
  take(r.SoftwareText, from.SoftwareText);
  take(r.Networks, from.Networks);
  // The same goes for the baud range: the numbers and their text change as one.
  if (!from.BaudText.empty()) {
    r.MinBaud = from.MinBaud;
    r.MaxBaud = from.MaxBaud;
    r.BaudText = from.BaudText;
  }
  if (std::any_of(from.Comment.begin(), from.Comment.end(),
                  [](const std::string& line) { return !line.empty(); })) {
    // The comment is replaced as a whole. If five old lines met two new ones line by line, three
    // old lines would trail the new text.
    r.Comment = from.Comment;
  }
  // Zero counts as not given, so the old number of nodes stays.
  if (from.Nodes > 0) r.Nodes = from.Nodes;
  return r;
}

ListingServices MergedServices(const ListingServices& into, const ListingServices& from) {
  ListingServices s = into;
  // Host and port are taken as a pair. A service the new directory no longer names stays in the
  // listing, because an empty host only means "not given".
  if (!from.telnet_host.empty()) {
    s.telnet_host = from.telnet_host;
    s.telnet_port = from.telnet_port;
  }
  if (!from.ssh_host.empty()) {
    s.ssh_host = from.ssh_host;
    s.ssh_port = from.ssh_port;
  }
  if (!from.rlogin_host.empty()) {
    s.rlogin_host = from.rlogin_host;
    s.rlogin_port = from.rlogin_port;
  }
  if (!from.web.empty()) s.web = from.web;
  if (!from.email.empty()) s.email = from.email;
  return s;
}

ImportSummary ImportDirectoryFile(const std::string& path) {
  // Each early return that sets read to false, a lock that stays busy included, makes RunImport
  // end with exit code 1. Refused or skipped boards alone do not.
  ImportSummary summary;
  std::string why;
  const std::optional<std::string> content = ReadWhole(path, &why);
  if (!content) {
    summary.read = false;
    summary.lines.push_back("not read: " + why);
    return summary;
  }
  DirectoryFile file;
  // The content picks the reader, not the file's name. Each reader fills the same DirectoryFile,
  // so nothing below depends on the format.
  switch (DetectDirectoryFormat(*content)) {
    case DirectoryFormat::kTelnetGuideCsv:
      file = ReadTelnetGuideCsv(*content);
      break;
    case DirectoryFormat::kSyncTermList:
      file = ReadSyncTermList(*content);
      break;
    case DirectoryFormat::kSbbsListJson:
      file = ReadSbbsListJson(*content);
      break;
    case DirectoryFormat::kUnknown:
      summary.read = false;
      summary.lines.push_back("not read: not a bbslist.csv, syncterm.lst or sbbslist.json");
      return summary;
  }
  for (const DirectoryRefusal& r : file.refused) {
    // Entry 0 stands for the file as a whole: the import ends here, before the listing database is
    // touched.
    if (r.entry == 0) {
      summary.read = false;
      summary.lines.push_back("not read: " + r.reason);
      return summary;
    }
    // The readers list a service they left out of a board they kept under the board's entry.
    if (r.reason.find(" skipped") != std::string::npos) {
      // The word " skipped" in the reader's reason is all that tells this case apart. A reader
      // that words it differently would have a board it kept counted as refused.
      summary.lines.push_back("entry " + std::to_string(r.entry) + ": " + r.reason);
    } else {
      ++summary.refused;
      summary.lines.push_back("refused entry " + std::to_string(r.entry) + ": " + r.reason);
    }
  }

  // The list as it is now, and its services, read without the lock.
  EnsureListingDatabase(Env.working_folder);
  CountListings(Env.working_folder);
  // Kept aside because ListingCount is counted again under the lock; the difference shows what
  // other nodes appended in between.
  const int decided_count = ListingCount;
  const AllServices stored = ReadAllServices(Env.working_folder);
  std::unordered_map<int, std::pair<ListingRecord, ListingServices>> existing;
  ListIndex index;
  // The telephone numbers listed, compared byte for byte as the door's add compares them: each
  // with the first listing (record > 0) or board of this file (plan >= 0) that has it.
  std::unordered_map<std::string, Found> numbers;
  {
    ListingScan scan(Env.working_folder, ListingCount);
    // The counter is wider than a record number on purpose: with 32767 listings a 16-bit counter
    // could not step past the last one to end the loop.
    for (int32_t n = 1; n <= scan.Count(); ++n) {
      const ListingBytes* bytes = scan.Record(static_cast<int16_t>(n));
      if (bytes == nullptr) break;
      // A deleted listing is neither matched nor holds its telephone number, so a board found only
      // there is added as new. Its record still counts towards the limit of the list.
      if (RawStatus(*bytes) == kStatusDeleted) continue;
      ListingRecord record = scan.Decode(static_cast<int16_t>(n));
      const ServicesRead read = stored.For(record);
      // Services that could not be determined count as none here, which leaves the listing to be
      // found by its name.
      const ListingServices services =
          read.known == ServicesKnown::kKnown ? read.services : ListingServices{};
      index.Add(NameKey(record), AddressKeys(services), {static_cast<int>(n), -1});
      if (HasNumber(record)) numbers.try_emplace(record.PhoneText, Found{static_cast<int>(n), -1});
      // Comes last because it moves the record away, after the index and the numbers have read it.
      existing.emplace(static_cast<int>(n), std::make_pair(std::move(record), services));
    }
  }

  std::vector<Plan> plans;
  std::unordered_map<int, int> plan_of_record;  // listing -> the plan that updates it
  int planned_adds = 0;
  for (const DirectoryBoard& board : file.boards) {
    const std::string label = Quoted(board.name);
    std::vector<std::string> unmapped, notes;
    Plan plan;
    plan.label = label;
    plan.listing = ListingFromBoard(board, &unmapped);
    plan.services = ServicesFromBoard(board, &notes);
    // Notes are reported before the board is decided, so they appear even for one that is then
    // skipped or refused.
    for (const std::string& note : notes)
      summary.lines.push_back(std::string(label).append(": ").append(note));
    if (!unmapped.empty()) {
      // Several fields of a board may hold the same character; sorting puts equal names side by
      // side so that unique can leave one of each.
      std::sort(unmapped.begin(), unmapped.end());
      unmapped.erase(std::unique(unmapped.begin(), unmapped.end()), unmapped.end());
      std::string names;
      for (const std::string& u : unmapped) names += (names.empty() ? "" : ", ") + u;
      summary.lines.push_back(std::string(label)
                                  .append(": no CP437 form for ")
                                  .append(names)
                                  .append(" (written as ?)"));
    }
    // Tests the name as the record would hold it, after trimming and conversion.
    if (TrimSpaces(plan.listing.BoardName).empty()) {
      ++summary.refused;
      summary.lines.push_back("refused " + label + ": no board name");
      continue;
    }
    plan.name_key = NameKey(plan.listing);
    plan.first_address = FirstAddress(board);
    std::optional<Found> found = index.Find(plan.name_key, plan.first_address);
    // The index keeps its first entry, so a listing already planned for update is still found as a
    // listing. If one entry updates listing 12 and a later entry also matches 12, this points the
    // later one to the earlier plan and it is skipped.
    if (found && found->record > 0 && plan_of_record.contains(found->record)) {
      found->plan = plan_of_record.at(found->record);
    }
    // Must come before existing is consulted: a board found as a plan may have record 0, for which
    // existing.at would throw.
    if (found && found->plan >= 0) {
      ++summary.skipped;
      summary.lines.push_back("skipped " + label + ": the same board as " +
                              plans[static_cast<size_t>(found->plan)].label +
                              " earlier in this file");
      continue;
    }
    if (found) {
      // The loop that indexed the listing also stored it in existing, so at() finds it.
      const auto& [record, services] = existing.at(found->record);
      const std::string listing = "listing " + std::to_string(found->record);
      if (!ImportedHere(record)) {
        ++summary.skipped;
        summary.lines.push_back(std::string("skipped ")
                                    .append(label)
                                    .append(": ")
                                    .append(listing)
                                    .append(EffectiveStatus(record.Status) == kStatusBuiltIn
                                                ? " is built in"
                                                : " was entered here"));
        continue;
      }
      plan.update = true;
      // The untouched copy is what ListingUnchanged compares with the file under the lock. The
      // merge in the next line starts from the same record.
      plan.seen = record;
      plan.listing = MergedListing(record, plan.listing);
      plan.services = MergedServices(services, plan.services);
      // A board that brings nothing new is not written, so importing an unchanged file again
      // leaves such listings alone.
      if (plan.listing == record && plan.services == services) {
        ++summary.skipped;
        summary.lines.push_back(std::string("skipped ")
                                    .append(label)
                                    .append(": ")
                                    .append(listing)
                                    .append(" is the same already"));
        continue;
      }
    }
    // One listing a telephone number: a board whose number another listing has is refused (an
    // update that keeps its listing's own number brings no other).
    const bool new_number =
        HasNumber(plan.listing) && (!plan.update || plan.listing.PhoneText != plan.seen.PhoneText);
    if (const auto holder = numbers.find(plan.listing.PhoneText);
        new_number && holder != numbers.end()) {
      ++summary.refused;
      const std::string number = Cp437ToUtf8(plan.listing.PhoneText);
      std::string line = "refused ";
      line += label;
      line += ": its number ";
      line += number;
      // A new board of this file has no record number yet and is named by its label; a listing,
      // even one this run updates, is named by its number.
      if (holder->second.plan >= 0) {
        line += " is that of ";
        line += plans[static_cast<size_t>(holder->second.plan)].label;
        line += " earlier in this file";
      } else {
        line += " is listed already (listing ";
        line += std::to_string(holder->second.record);
        line += ")";
      }
      summary.lines.push_back(std::move(line));
      continue;
    }
    if (!plan.update) {
      // With 32766 listings the first new board passes (32766 + 0) and the second is refused
      // (32766 + 1). Updates need no room and are not counted.
      if (decided_count + planned_adds >= kMostListings) {
        ++summary.refused;
        summary.lines.push_back("refused " + label + ": the list is full (" +
                                std::to_string(kMostListings) + " listings)");
        continue;
      }
      ++planned_adds;
    }
    if (new_number) {
      // A board that gets this far holds its number against the later entries of the file. An
      // update is entered under its listing, a new board under the index its plan is about to get.
      numbers[plan.listing.PhoneText] = plan.update ? Found{plan.seen.RecordNumber, -1}
                                                    : Found{0, static_cast<int>(plans.size())};
    }
    // A later entry for the same board (or the same listing) is that board again.
    index.Add(plan.name_key, AddressKeys(plan.services), {0, static_cast<int>(plans.size())});
    if (plan.update) plan_of_record[plan.seen.RecordNumber] = static_cast<int>(plans.size());
    // Must stay last: the lines above use plans.size() as the index of this plan and read fields
    // that are moved away here.
    plans.push_back(std::move(plan));
  }
  // With nothing to write the lock is not taken at all, and other nodes are not held up.
  if (plans.empty()) return summary;

  // Held until the function returns, so the checks below and the writes that rest on them cannot
  // be separated by another node's write.
  ListingFileLock lock(Env.working_folder, ListingFileLock::OnBusy::kGiveUp);
  if (!lock.Held()) {
    summary.read = false;
    summary.lines.push_back("nothing written: BrdKeep.Dat stayed locked by another node for " +
                            WaitText(ListingLockWait()));
    return summary;
  }
  CountListings(Env.working_folder);
  // Listings another node added since the list was read: a board among them is not added again,
  // and neither is one with a number among theirs.
  ListIndex added_meanwhile;
  std::unordered_map<std::string, int> numbers_meanwhile;
  // With 100 listings when the boards were decided and 103 now, records 101 to 103 are read here.
  // Changes to the first 100 are caught for updates by ListingUnchanged.
  if (ListingCount > decided_count) {
    ListingScan scan(Env.working_folder, ListingCount);
    for (int32_t n = decided_count + 1; n <= scan.Count(); ++n) {
      const ListingBytes* bytes = scan.Record(static_cast<int16_t>(n));
      if (bytes == nullptr) break;
      if (RawStatus(*bytes) == kStatusDeleted) continue;
      const ListingRecord record = scan.Decode(static_cast<int16_t>(n));
      if (HasNumber(record)) numbers_meanwhile.try_emplace(record.PhoneText, static_cast<int>(n));
      // Read afresh for each listing, since the services in stored were read before these listings
      // were noticed.
      const ServicesRead read = ReadServices(Env.working_folder, record);
      added_meanwhile.Add(NameKey(record),
                          read.known == ServicesKnown::kKnown ? AddressKeys(read.services)
                                                              : std::vector<std::string>{},
                          {static_cast<int>(n), -1});
    }
  }
  int next = ListingCount + 1;
  // The services of every listing written go into the store in one transaction.
  std::optional<ServicesBatch> batch;
  if (std::any_of(plans.begin(), plans.end(),
                  [](const Plan& plan) { return plan.update || !plan.services.Empty(); })) {
    // An update writes its services even when they are empty, so one update is enough to need the
    // batch. Declared after the lock, the batch is destroyed before it, while the file is still
    // held.
    batch.emplace(Env.working_folder);
  }
  // A number that a listing added meanwhile has refuses the board.
  const auto number_taken = [&](const Plan& plan) {
    // Only numbers with a digit were put into this map, so a board without one is not found and
    // passes. The lambda counts and reports the refusal itself; its callers just go on to the next
    // plan.
    const auto taken = numbers_meanwhile.find(plan.listing.PhoneText);
    if (taken == numbers_meanwhile.end() ||
        (plan.update && plan.listing.PhoneText == plan.seen.PhoneText)) {
      return false;
    }
    ++summary.refused;
    summary.lines.push_back(
        "refused " + plan.label + ": its number " + Cp437ToUtf8(plan.listing.PhoneText) +
        " was listed on another node meanwhile (listing " + std::to_string(taken->second) + ")");
    return true;
  };
  for (Plan& plan : plans) {
    if (plan.update) {
      // The merged listing was built from plan.seen. Writing it over a record that has changed
      // since would undo the other node's change.
      if (!ListingUnchanged(Env.working_folder, plan.seen)) {
        ++summary.skipped;
        summary.lines.push_back("skipped " + plan.label + ": listing " +
                                std::to_string(plan.seen.RecordNumber) +
                                " was changed on another node meanwhile");
        continue;
      }
      if (number_taken(plan)) continue;
      WriteListing(Env.working_folder, plan.listing);
      if (!WriteServices(Env.working_folder, plan.listing, plan.services)) {
        // The listing itself is already written at this point, so it still counts as updated and
        // only the note tells of the services.
        summary.lines.push_back(plan.label + ": " + kServicesNotSaved);
      }
      ++summary.updated;
      continue;
    }
    // Such a board is left as the other node entered it, not merged, because no decision was made
    // against that listing.
    if (const auto found = added_meanwhile.Find(plan.name_key, plan.first_address)) {
      ++summary.skipped;
      summary.lines.push_back("skipped " + plan.label + ": listing " +
                              std::to_string(found->record) +
                              " was added on another node meanwhile");
      continue;
    }
    if (number_taken(plan)) continue;
    // Checked again because listings added meanwhile may have used the room counted on earlier,
    // and before the cast below, which 32768 would not fit.
    if (next > kMostListings) {
      ++summary.refused;
      summary.lines.push_back("refused " + plan.label + ": the list is full (" +
                              std::to_string(kMostListings) + " listings)");
      continue;
    }
    // A number is used up only by a board that is really written. From 103 listings the first
    // becomes 104, and a plan skipped before it leaves no gap.
    plan.listing.RecordNumber = static_cast<int16_t>(next++);
    WriteListing(Env.working_folder, plan.listing);
    // A new listing without services needs no entry in the store. The record number is set by now,
    // so both writes are given the same listing.
    if (!plan.services.Empty() && !WriteServices(Env.working_folder, plan.listing, plan.services)) {
      summary.lines.push_back(plan.label + ": " + kServicesNotSaved);
    }
    ++summary.added;
  }
  return summary;
}

}  // namespace bk
