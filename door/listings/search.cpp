// The search menu and its nine criteria: each reads one entry, scans the whole list in record
// order and shows every listing that meets it as a card with the Continue prompt.
#include "door/listings/search.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "door/base/text.h"
#include "door/data/color_scheme.h"
#include "door/data/listing_db.h"
#include "door/data/listing_scan.h"
#include "door/data/services_store.h"
#include "door/listings/listing_card.h"
#include "door/listings/service_rows.h"
#include "door/listings/service_states.h"
#include "door/runtime/environment.h"
#include "door/runtime/input.h"
#include "door/runtime/output.h"
#include "door/runtime/prompts.h"
#include "door/screens/color_roles.h"
#include "door/screens/plain_menu.h"
#include "door/screens/screens.h"

namespace bk {

namespace {

namespace L = listing_layout;

// How a criterion reads its entry and compares it with a listing.
enum class Rule {
  kAsTyped,      // text field contains the entry, bytes compared as they are
  kUpperCased,   // text field contains the entry, both upper-cased
  kAtLeast,      // Nodes at least the entry
  kSpeedRange,   // the entry lies within MinBaud..MaxBaud
  kServiceHost,  // a telnet, SSH or rlogin host saved with the listing contains the entry,
                 // both upper-cased
};

struct Criterion {
  char key;
  std::string_view echo;
  Rule rule;
  size_t field;     // offset in the record of the text field of kAsTyped and kUpperCased
  size_t capacity;  // that field's capacity
  int max_length;   // ReadLine limit (unused by kSpeedRange)
  int plain_indent;
  std::string_view plain_prompt;
  std::string_view quit_text;
  std::string_view art_prompt;  // followed on screen by three CP437 175 and a space
  int art_column;               // on row 5 of the prompt box
};

constexpr std::string_view kArtPromptTail = "\xAF\xAF\xAF ";

constexpr Criterion kCriteria[] = {
    {'A', "AreaCode", Rule::kAsTyped, L::kAreaCode, L::kAreaCodeCap, 3, 18,
     "Enter areacode to search for ", "0 to quit", "Enter areacode to search for ", 22},
    {'B', "Exchange", Rule::kAsTyped, L::kExchange, L::kExchangeCap, 3, 18,
     "Enter exchange to search for ", "0 to quit", "Enter exchange to search for ", 22},
    {'C', "Board Name", Rule::kUpperCased, L::kBoardName, L::kText60, 11, 12,
     "Enter string for board name search", "ENTER to quit", "Enter string for board name search ",
     15},
    {'D', "Sysop Name", Rule::kUpperCased, L::kSysopName, L::kText60, 11, 16,
     "Enter string for sysop search ", "ENTER to quit", "Enter string for sysop search ", 15},
    {'E', "City", Rule::kUpperCased, L::kCity, L::kText60, 11, 18, "Enter string for city search ",
     "ENTER to quit", "Enter string for city search ", 15},
    {'F', "State", Rule::kUpperCased, L::kState, L::kText60, 11, 18,
     "Enter string for state search ", "ENTER to quit", "Enter string for state search ", 15},
    {'G', "Nodes", Rule::kAtLeast, 0, 0, 3, 12, "Enter LEAST number of nodes to search for ",
     "0 to quit", "Enter LEAST number of nodes to search for ", 15},
    {'H', "Baud", Rule::kSpeedRange, 0, 0, 0, 15, "Enter LOWEST baudrate to search for ",
     "0 to quit", "Enter LOWEST baudrate to search for ", 18},
    {'I', "Software", Rule::kUpperCased, L::kSoftwareName, L::kText60, 11, 14,
     "Enter string for software search", "ENTER to quit", "Enter string for software search ", 15},
    // Past the original nine, offered while the Internet rows are on.
    {'J', "Address", Rule::kServiceHost, 0, 0, 18, 12, "Enter string for address search",
     "ENTER to quit", "Enter string for address search ", 15},
};

// An entry and a field searched both fit a text's one length byte.
static_assert(std::ranges::all_of(kCriteria, [](const Criterion& c) {
  return c.max_length <= static_cast<int>(kMaxText) && c.capacity <= kMaxText;
}));

constexpr int32_t kMaxNodesEntry = 32000;
constexpr int32_t kMaxSpeedEntry = 115999;

constexpr PlainMenuItem kMenuRows[] = {
    {'A', "AreaCode"},
    {'B', "Exchange"},
    {'C', "Board Name"},
    {'D', "SysOp Name"},
    {'E', "City"},
    {'F', "State"},
    {'G', "Nodes"},
    {'H', "Baud"},
    {'I', "Software"},
    {'?', "This Menu"},
    {'Q', "Quit to Main Menu"},
};
constexpr PlainMenuItem kMenuRowsWithAddress[] = {
    {'A', "AreaCode"}, {'B', "Exchange"}, {'C', "Board Name"}, {'D', "SysOp Name"},
    {'E', "City"},     {'F', "State"},    {'G', "Nodes"},      {'H', "Baud"},
    {'I', "Software"}, {'J', "Address"},  {'?', "This Menu"},  {'Q', "Quit to Main Menu"},
};

constexpr PlainMenuFrame kSearchMenuFrame{18, 40, 8, " <", 24};

// What the caller typed: the text for the text rules, the number for kAtLeast and kSpeedRange.
struct Entry {
  std::string text;
  int32_t number = 0;
};

void WritePlainMenu() {
  if (InternetRowsOn()) {
    DrawPlainMenuBox(kMenuRowsWithAddress, kSearchMenuFrame);
  } else {
    DrawPlainMenuBox(kMenuRows, kSearchMenuFrame);
  }
}

void WritePrompt(const Criterion& c) {
  if (ExtendedAnsiActive()) {
    SearchPromptBox();
    SetColor(1, 7);
    GotoXY(c.art_column, 5);
    DoorWrite(std::string(c.art_prompt) + std::string(kArtPromptTail));
    SetWhiteOnGray();
    return;
  }
  UseDescriptionFieldColor();
  DoorWrite(std::string(c.plain_indent, ' ') + std::string(c.plain_prompt));
  SetWhite();
  DoorWrite("(");
  UseDescriptionFieldColor();
  DoorWrite(c.quit_text);
  SetWhite();
  DoorWrite(") : ");
  UseUserInputColor();
}

// Asks until the entry is acceptable; false when it is the quit entry. An area code or exchange
// of exactly "0" quits as well, since the prompt offers it.
bool ReadEntry(const Criterion& c, Entry& entry) {
  switch (c.rule) {
    case Rule::kAsTyped:
    case Rule::kUpperCased:
    case Rule::kServiceHost:
      WritePrompt(c);
      ReadLine(entry.text, c.max_length);
      if (c.rule != Rule::kAsTyped) entry.text = UpperCase(entry.text);
      return !entry.text.empty() && !(c.rule == Rule::kAsTyped && entry.text == "0");
    case Rule::kAtLeast:
      do {
        WritePrompt(c);
        ReadDigits(entry.text, c.max_length);
        entry.number = TextToInt(entry.text);
      } while (entry.number < 0 || entry.number > kMaxNodesEntry);
      return entry.number != 0;
    case Rule::kSpeedRange:
      do {
        WritePrompt(c);
        entry.number = ReadNumber();
      } while (entry.number < 0 || entry.number > kMaxSpeedEntry);
      return entry.number != 0;
  }
  return false;
}

// The test on the record's bytes, so that only a listing that meets it is decoded.
bool Meets(const Criterion& c, const Entry& entry, ListingView record) {
  switch (c.rule) {
    case Rule::kAsTyped:
      return RawText(record, c.field, c.capacity).find(entry.text) != std::string_view::npos;
    case Rule::kUpperCased:
      return ContainsUpperCased(RawText(record, c.field, c.capacity), entry.text);
    case Rule::kAtLeast:
      return RawInt16(record, L::kNodes) >= entry.number;
    case Rule::kSpeedRange:
      return RawInt32(record, L::kMinBaud) <= entry.number &&
             RawInt32(record, L::kMaxBaud) >= entry.number;
    case Rule::kServiceHost:
      return false;  // the record alone cannot say: HostMatches decides, with the store's rows
  }
  return false;
}

// The rows of the store with a host containing the entry, from the one read of the store the
// address search makes; a row counts only while it belongs to the listing now at its record (its
// tie is checked when the record is read).
struct HostHits {
  AllServices found;  // ascending by record, as the store gives its rows

  // The first record from `record` on that has such a row; past 32767 when none has.
  int32_t NextCandidate(int32_t record) const {
    const auto row =
        std::lower_bound(found.rows.begin(), found.rows.end(), record,
                         [](const StoredServices& r, int32_t wanted) { return r.record < wanted; });
    return row == found.rows.end() ? int32_t{std::numeric_limits<int16_t>::max()} + 1
                                   : int32_t{row->record};
  }
  bool Matches(const ListingRecord& listing) const {
    return found.For(listing).known == ServicesKnown::kKnown;
  }
};

// One criterion: entry, whole-list scan, and the closing notice when nothing was shown.
void RunSearch(const Criterion& c) {
  DoorNewLine();
  DoorNewLine();
  CardsShown = 0;
  Entry entry;
  if (!ReadEntry(c, entry)) return;

  CountListings(Env.working_folder);
  const int16_t count = ListingCount;
  ListingScan scan(Env.working_folder, count);
  const bool by_host = c.rule == Rule::kServiceHost;
  HostHits hosts;
  if (by_host) hosts.found = ReadServicesWithHost(Env.working_folder, entry.text);
  const DownBoards down = DownBoards::Read(Env.working_folder);
  // The count taken here ends the scan; D at a card examines the same record again. The address
  // search reads only the records that have a row with such a host: no other one can meet it.
  for (int32_t position = by_host ? hosts.NextCandidate(1) : 1; position <= count;) {
    const ListingBytes* record = scan.Record(static_cast<int16_t>(position));
    if (record == nullptr) break;
    ContinueAnswer answer = ContinueAnswer::kNext;
    bool meets = Meets(c, entry, *record);
    if (by_host) {
      ListingRecord listing = DecodeListing(*record);
      listing.RecordNumber = static_cast<int16_t>(position);
      meets = hosts.Matches(listing);
    }
    if (meets && down.Active() && RawStatus(*record) != kStatusDeleted) {
      meets = !down.Hidden(scan.Decode(static_cast<int16_t>(position)));
    }
    if (meets) {
      CurrentListing = DecodeListing(*record);
      answer = ShowListingCard(CardEnding::kContinuePrompt);
      // The caller may have spent a while at the card: what follows is read afresh.
      scan.Forget();
      // A hit counts even when the record is deleted; the speed search counts only cards.
      if (c.rule != Rule::kSpeedRange && CardsShown < std::numeric_limits<int16_t>::max()) {
        ++CardsShown;
      }
    }
    if (answer == ContinueAnswer::kStop) break;
    if (answer == ContinueAnswer::kNext) {
      position = by_host ? hosts.NextCandidate(position + 1) : position + 1;
    }
  }
  if (CardsShown < 1) NoMatchesBox();
}

void ShowSearchMenu() {
  ClearScreen();
  if (ExtendedAnsiActive()) {
    SearchMenuScreen();
    if (InternetRowsOn()) SearchExtraItemsScreen();
    GotoXY(38, 18);
    SetWhiteOnGray();
    return;
  }
  DoorNewLine();
  DoorNewLine();
  WritePlainMenu();
  UsePromptLetterColor();
  DoorWrite("                        Search For ");
  SetWhite();
  DoorWrite(": ");
  UseUserInputColor();
}

}  // namespace

void SearchListings() {
  for (;;) {
    ShowSearchMenu();
    const char key = GetChoice(InternetRowsOn() ? "ABCDEGFHIJ?Q" : "ABCDEGFHI?Q");
    if (key == 'Q') {
      EchoChoice("Quit");
      return;
    }
    if (key == '?') {
      EchoChoice("Show Menu");
      continue;
    }
    for (const Criterion& c : kCriteria) {
      if (c.key != key) continue;
      EchoChoice(c.echo);
      ClearScreen();
      RunSearch(c);
    }
  }
}

}  // namespace bk
