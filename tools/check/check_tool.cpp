// The command line, the settings, reading the list, storing the findings and the summary.
#include "tools/check/check_tool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "door/base/ending.h"
#include "door/data/listing_db.h"
#include "door/data/listing_scan.h"
#include "door/data/record_file.h"
#include "door/data/services_store.h"
#include "door/data/settings.h"
#include "door/runtime/door_log.h"
#include "door/runtime/environment.h"
#include "tools/check/check_engine.h"

namespace bk {

namespace {

// Checks the listed boards' services from the command line and stores what was found. RunCheck
// takes the options from ParseCheckArgs, fills the gaps from the settings, and has BoardsToCheck
// collect two parallel lists: the addresses, and for each the index of its board. CheckServices
// visits the addresses and answers in the same order, so one index leads from an outcome to its
// address and its board. Each finding is compared and merged with the board's earlier one, and the
// rows are written together at the end under the list's lock. Messages go to stderr, the summary
// to stdout.
constexpr const char* kUsage =
    "usage: boardkeep-check [--folder DIR] [--parallel N] [--timeout SECONDS] [--allow-private]\n"
    "  --folder DIR       the door's working folder, where BrdKeep.Dat is (default: this folder)\n"
    "  --parallel N       services checked at once (default: [check] parallel, 32)\n"
    "  --timeout SECONDS  the most one service may take (default: [check] timeout, 10)\n"
    "  --allow-private    also check loopback, link-local and private addresses\n";

// Only prints; the caller decides whether the run goes on. An unusable settings file, for one, is
// reported and then replaced by the defaults.
void Fail(const std::string& message) {
  std::fprintf(stderr, "boardkeep-check: %s\n", message.c_str());
}

// Finds a setting by its member in DoorSettings, so that the command line obeys the same range as
// the settings file.
const SettingField& FieldFor(int DoorSettings::*number) {
  for (const SettingField& field : SettingFields()) {
    if (field.number == number) return field;
  }
  return SettingFields().front();
}

// A whole number within the setting's own range, or nullopt.
std::optional<int> NumberIn(const std::string& text, const SettingField& field) {
  // At most nine digits, so the largest number, 999999999, fits an int and atoi cannot overflow.
  // Signs and spaces are turned away by the digit check.
  if (text.empty() || text.size() > 9) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  const int value = std::atoi(text.c_str());
  if (value < field.low || value > field.high) return std::nullopt;
  return value;
}

// BoardKeep.ini when the folder has one; the defaults when it has none. The checker never makes
// the file: it may run as another user than the door's.
DoorSettings ReadSettings(const std::string& folder) {
  const std::string path = PathInFolder(folder, kSettingsFileName);
  // O_NONBLOCK keeps the open from hanging if the name is a FIFO without a writer; the
  // regular-file check below then rejects it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // A missing file is normal and stays silent; any other failure is reported before the defaults
    // are used.
    if (errno != ENOENT) Fail(std::string(kSettingsFileName) + ": " + std::strerror(errno));
    return DoorSettings{};
  }
  std::string text;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      st.st_size > static_cast<off_t>(kMostSettingsBytes)) {
    Fail(std::string(kSettingsFileName) + " is not a settings file; the defaults are used");
    ::close(fd);
    return DoorSettings{};
  }
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
    // The size was checked above, but the file may grow while it is read, so the loop has its own
    // limit.
    if (text.size() > kMostSettingsBytes) break;
  }
  ::close(fd);
  std::vector<std::string> problems;
  DoorSettings settings = ParseSettings(text, &problems);
  for (const std::string& problem : problems) Fail(std::string(kSettingsFileName) + ": " + problem);
  return settings;
}

// A live listing with services: what the run keeps of it once its services are known.
struct ListedBoard {
  int16_t record = 0;
  // Stored in each row next to the record number.
  uint64_t tie = 0;
  std::string name;
  std::vector<ServiceCheck> before;  // its findings stored so far
};

// The live listings that have services, in record order, read as the door's scans read them: a
// record at a time, so that a whole list is never held. Each board's services go into
// `addresses`, and the index of its board into `board_of`.
std::vector<ListedBoard> BoardsToCheck(const std::string& folder, const AllServices& services,
                                       const AllServiceChecks& stored,
                                       std::vector<ServiceAddress>& addresses,
                                       std::vector<size_t>& board_of) {
  // Comes before the scan, which is given ListingCount as the number of records to go through.
  CountListings(folder);
  ListingScan scan(folder, ListingCount);
  std::vector<ListedBoard> boards;
  for (int32_t n = 1; n <= scan.Count(); ++n) {
    const ListingBytes* record = scan.Record(static_cast<int16_t>(n));
    if (record == nullptr) break;  // cut back since it was counted
    // The status is read from the raw bytes, so deleted records are passed over without being
    // decoded.
    if (RawStatus(*record) == kStatusDeleted) continue;
    const ListingRecord listing = scan.Decode(static_cast<int16_t>(n));
    const ServicesRead read = services.For(listing);
    if (read.known != ServicesKnown::kKnown) continue;
    for (const ServiceAddress& address : AddressesOf(read.services)) {
      addresses.push_back(address);
      // The board is appended after this loop, so the present size is the index it will get. With
      // two boards already in the list, its addresses all get 2.
      board_of.push_back(boards.size());
    }
    boards.push_back(
        {listing.RecordNumber, ListingTie(listing), listing.BoardName, stored.For(listing)});
  }
  return boards;
}

// An IPv6 host without brackets gets them, so that its last group and the port cannot run
// together; a host already in brackets is left as it is.
std::string HostAndPort(const ServiceAddress& address) {
  const bool bare_ipv6 = address.host.find(':') != std::string::npos && address.host[0] != '[';
  return (bare_ipv6 ? "[" + address.host + "]" : address.host) + ":" + std::to_string(address.port);
}

// What the run counts.
struct Tally {
  int up = 0;
  int down = 0;
  int skipped = 0;
  int changed = 0;
  // `checked` is up plus down. Of ten services with six up, two down, one private and one not
  // reached in time, the text says checked 8, up 6, down 2, skipped 2.
  std::string Text() const {
    return "checked " + std::to_string(up + down) + ", up " + std::to_string(up) + ", down " +
           std::to_string(down) + ", skipped " + std::to_string(skipped) +
           ", changed fingerprints " + std::to_string(changed);
  }
};

// The carriage return goes back to the start of the line, and the erase sequence at the end
// removes what a longer earlier line left behind.
void ShowProgress(const CheckProgress& p) {
  std::fprintf(stderr, "\rchecked %d of %d, up %d, down %d\x1b[K", p.done, p.total, p.up, p.down);
  std::fflush(stderr);
}

}  // namespace

// Returns nullopt both for a request for help and for a fault; only the error text, empty for
// help, tells them apart. Arguments are taken from left to right, and the first fault ends the
// reading.
std::optional<CheckOptions> ParseCheckArgs(const std::vector<std::string>& args,
                                           std::string* error) {
  CheckOptions options;
  error->clear();
  bool folder_given = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") return std::nullopt;
    if (a == "--allow-private") {
      options.allow_private = true;
      continue;
    }
    if (a != "--folder" && a != "--parallel" && a != "--timeout") {
      *error = "unknown option '" + a + "'";
      return std::nullopt;
    }
    if (i + 1 >= args.size() || args[i + 1].empty()) {
      *error = a + " needs a value";
      return std::nullopt;
    }
    // Steps over the value as well, so the loop does not take it for an option.
    const std::string& value = args[++i];
    if (a == "--folder") {
      if (folder_given) {
        *error = a + " is given twice";
        return std::nullopt;
      }
      folder_given = true;
      options.folder = value;
      continue;
    }
    const SettingField& field =
        FieldFor(a == "--parallel" ? &DoorSettings::check_parallel : &DoorSettings::check_timeout);
    std::optional<int> number = NumberIn(value, field);
    if (!number) {
      *error = a + " takes a whole number from " + std::to_string(field.low) + " to " +
               std::to_string(field.high);
      return std::nullopt;
    }
    (a == "--parallel" ? options.parallel : options.timeout) = number;
  }
  return options;
}

// The board's name passes through CleanLogText, since it is text from the listing that ends up on
// a terminal or in a mail.
std::string ChangedKeyLine(const std::string& board_name, const ServiceAddress& address,
                           const std::string& old_fingerprint, const std::string& new_fingerprint) {
  return CleanLogText(board_name) + ": ssh " + HostAndPort(address) +
         " host key changed: " + old_fingerprint + " -> " + new_fingerprint;
}

// Returns 0 for help or a completed run, 1 when something could not be read or stored, and 2 for a
// faulty command line. Services found down do not change the code.
int RunCheck(const std::vector<std::string>& args) {
  std::string error;
  const std::optional<CheckOptions> parsed = ParseCheckArgs(args, &error);
  if (!parsed) {
    if (error.empty()) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    std::fprintf(stderr, "boardkeep-check: %s\n%s", error.c_str(), kUsage);
    return 2;
  }
  const CheckOptions& o = *parsed;
  if (const FileStatus folder = ProbeFolder(o.folder); !folder.ok()) {
    Fail(o.folder + ": not a folder that can be read (DOS error " +
         std::to_string(folder.dos_error) + ")");
    return 1;
  }
  Env.working_folder = o.folder;
  const char* log = std::getenv("BOARDKEEP_LOG");
  // The variable may be unset, and a string cannot be made from a null pointer, so an empty text
  // stands in.
  Env.log_target = DoorLogTarget(log == nullptr ? "" : log);

  const DoorSettings settings = ReadSettings(o.folder);
  EngineOptions engine;
  // The command line goes before the settings file. `allow_private` has no negative option, so
  // either source can switch it on, but the command line cannot switch it off.
  engine.parallel = o.parallel.value_or(settings.check_parallel);
  engine.timeout = std::chrono::seconds(o.timeout.value_or(settings.check_timeout));
  engine.allow_private = o.allow_private || settings.check_allow_private;

  // The list and the store are read before any board is visited; of the findings stored, the
  // answer screens are left out (a new finding brings its own).
  if (!DataFilePresent(o.folder, kListingFileName)) {
    Fail(std::string(kListingFileName) + " is not in " + o.folder);
    return 1;
  }
  const AllServices services = ReadAllServices(o.folder);
  if (!services.readable) {
    Fail(std::string(kServicesFileName) + " cannot be read");
    return 1;
  }
  std::vector<ListedBoard> boards;
  std::vector<ServiceAddress> addresses;
  std::vector<size_t> board_of;
  {
    // Lives only in this block: BoardsToCheck copies the findings it needs into the boards, and
    // the rest is released before the long part of the run.
    const AllServiceChecks stored = ReadAllServiceChecks(o.folder, AnswerScreens::kLeftOut);
    if (RunUntilExit([&] {
          boards = BoardsToCheck(o.folder, services, stored, addresses, board_of);
        }) != 0) {
      return 1;
    }
  }

  const bool on_terminal = isatty(STDERR_FILENO) == 1;
  // Without a terminal there is no callback, so a log or a pipe does not fill up with progress
  // lines.
  const std::vector<CheckOutcome> outcomes =
      CheckServices(addresses, engine, on_terminal ? ShowProgress : nullptr);
  if (on_terminal) std::fputs("\r\x1b[K", stderr);

  Tally tally;
  std::vector<StoredCheck> rows;
  std::vector<std::string> changed_lines;
  for (size_t k = 0; k < outcomes.size(); ++k) {
    const CheckOutcome& outcome = outcomes[k];
    // Nothing was learned about the service, so no row is made and its earlier finding is not
    // replaced. Services the run did not get to are counted here too.
    if (!outcome.visited || outcome.result.skipped) {
      ++tally.skipped;
      continue;
    }
    const ListedBoard& board = boards[board_of[k]];
    const ServiceCheck* previous = FindCheck(board.before, addresses[k]);
    ServiceCheck fresh;
    fresh.address = addresses[k];
    fresh.checked_at = outcome.checked_at;
    fresh.up = outcome.result.up;
    fresh.reason = outcome.result.reason;
    fresh.connect_ms = outcome.result.connect_ms;
    fresh.answer_screen = outcome.result.answer_screen;
    fresh.software = outcome.result.software;
    fresh.ssh_fingerprint = outcome.result.ssh_fingerprint;
    ++(fresh.up ? tally.up : tally.down);
    // Both fingerprints must be present: a first finding, or a visit that brought none, is not a
    // change.
    if (previous != nullptr && !previous->ssh_fingerprint.empty() &&
        !fresh.ssh_fingerprint.empty() && previous->ssh_fingerprint != fresh.ssh_fingerprint) {
      ++tally.changed;
      // The line is made before `fresh` is moved into the row below.
      changed_lines.push_back(ChangedKeyLine(board.name, fresh.address, previous->ssh_fingerprint,
                                             fresh.ssh_fingerprint));
    }
    const std::optional<ServiceCheck> earlier =
        previous == nullptr ? std::nullopt : std::optional<ServiceCheck>(*previous);
    rows.push_back(StoredCheck{board.record, board.tie, MergeCheck(earlier, std::move(fresh))});
  }
  const int not_visited = static_cast<int>(std::count_if(
      outcomes.begin(), outcomes.end(), [](const CheckOutcome& c) { return !c.visited; }));
  if (not_visited > 0) {
    Fail("the run's time ran out: " + std::to_string(not_visited) + " services not checked");
  }

  // With no rows there is nothing to store, and that counts as success: a run whose services were
  // all skipped still returns 0.
  bool stored_ok = rows.empty();
  if (!rows.empty()) {
    const int ended = RunUntilExit([&] {
      // The lock is taken only now, so the door's nodes are not held up during the visits. If it
      // cannot be had, the function returns with `stored_ok` still false.
      ListingFileLock lock(o.folder, ListingFileLock::OnBusy::kGiveUp);
      if (!lock.Held()) {
        Fail("the list stayed locked by another node; nothing was stored");
        return;
      }
      stored_ok = WriteServiceChecks(o.folder, rows);
      if (!stored_ok) Fail(std::string("the findings could not be stored in ") + kServicesFileName);
    });
    // An ending inside the block counts as not stored, whatever the flag says.
    if (ended != 0) stored_ok = false;
  }

  const std::string summary = tally.Text();
  std::printf("%s\n", summary.c_str());
  for (const std::string& line : changed_lines) std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  // The log gets the summary alone; the changed keys are printed to stdout.
  DoorLog(LogKind::kCheck, summary + (stored_ok ? "" : "; nothing stored"));
  return stored_ok ? 0 : 1;
}

}  // namespace bk
