// boardkeep-export: the list for the web. BrdKeep.Dat is read as the door's scans read it (no
// lock, whole records only, live listings in record order) and written as one self-contained
// HTML page and as JSON, each into a temporary file that is then renamed into place.
#pragma once

#include <ctime>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/data/listing_record.h"
#include "door/data/listing_services.h"
#include "door/data/service_checks.h"
#include "door/data/services_store.h"
#include "platform/files.h"
#include "tools/directory/board_directory.h"

namespace bk {

// Every listing of BrdKeep.Dat in the working folder whose Status is not 0, in record order,
// read with the door's block scan: counted once before reading (at most 32767 records), a
// trailing part of a record left out, no lock taken. A missing file ends the program with 2,
// anything but a regular file in its place (a FIFO would block the open) with 5.
std::vector<ListingRecord> ReadLiveListings();

// Code page 437 text as UTF-8, every byte by its screen glyph (so control bytes become the PC's
// picture characters and the result holds no control characters).
std::string Cp437ToUtf8(std::string_view text);

// & < > " ' replaced by their character references, so that the text is inert both between tags
// and inside a quoted attribute.
std::string EscapeHtml(std::string_view text);

// The services known for each listing, in the listings' order: those saved with the listing,
// else none (a row tied to another board, or a store that cannot be read, gives none).
std::vector<ListingServices> LiveServices(const std::vector<ListingRecord>& listings,
                                          const AllServices& stored);

// The checker's findings for each listing, in the listings' order (none for a listing whose slot
// another board holds now, or when the store cannot be read).
std::vector<std::vector<ServiceCheck>> LiveChecks(const std::vector<ListingRecord>& listings,
                                                  const AllServiceChecks& stored);

// A service's state as the exports name it: "up", "down", "unchecked".
enum class ServiceState { kUp, kDown, kUnchecked };
ServiceState StateOf(const ServiceCheck* check);  // nullptr: never checked
std::string_view StateName(ServiceState state);

// Seconds since the epoch in UTC, through strftime's `format`; IsoTime as "2026-12-26T04:00:00Z".
std::string UtcTime(int64_t seconds, const char* format);
std::string IsoTime(int64_t seconds);

// A text from a board's answer (its banner's software, a reason) as printable UTF-8: control
// characters dropped, a byte that is no part of a whole UTF-8 character replaced by U+FFFD.
std::string BannerText(std::string_view text);

// The finding among `checks` for the service at that address, or nullptr.
const ServiceCheck* CheckOf(const std::vector<ServiceCheck>& checks, CheckedProtocol protocol,
                            const std::string& host, int port);

// True when the listing has a telnet, SSH or rlogin service and the checker found every one of
// them down (the web address is no way in to the board).
bool EveryConnectionDown(const ListingServices& services, const std::vector<ServiceCheck>& checks);

// Adds to a service's JSON object what the checker found: "state", "checked" and "last_up" (ISO
// 8601 UTC or null), "connect_ms" (null without a connection), "software" when the banner named
// it, "reason" when down, and for SSH "fingerprint" (null when never read) and
// "fingerprint_changed".
void AddCheckFields(nlohmann::ordered_json& entry, CheckedProtocol protocol,
                    const ServiceCheck* check);

// The listings as a JSON array, one object a listing (field names in the README), UTF-8.
// `services` is empty (no services known) or holds one entry a listing; so does `checks`.
std::string ListingsJson(const std::vector<ListingRecord>& listings,
                         const std::vector<ListingServices>& services = {},
                         const std::vector<std::vector<ServiceCheck>>& checks = {});

// The whole page: a header with the board's name (CP437; "" leaves the name out) and the time of
// the export, the search controls, and a table of the listings with one row each. `services` and
// `checks` as for ListingsJson; telnet and SSH hosts are links (telnet://, ssh://), so is the web
// address, and each service shows its state and last check. `hide_down` leaves out every listing
// whose every telnet, SSH and rlogin service was found down.
std::string ListingsPage(const std::vector<ListingRecord>& listings, std::string_view board_name,
                         std::time_t exported_at, const std::vector<ListingServices>& services = {},
                         const std::vector<std::vector<ServiceCheck>>& checks = {},
                         bool hide_down = false);

// A listing and its services as the BBS directories list a board (texts in UTF-8): the
// location "City, State", the software as the card shows it, the number and the baud range
// when it has a number (a digit in its PhoneText), the comment lines that are not empty, the
// networks split at their commas, the services telnet, SSH, rlogin in that order.
DirectoryBoard ListingDirectoryBoard(const ListingRecord& listing, const ListingServices& services);

// Writes contents to a new file beside path (a hidden name in the same folder), gives it the
// permissions a new file gets under the umask, flushes it to disk and renames it over path. On
// any failure the temporary file is removed and path is left as it was.
FileStatus WriteReplacing(const std::string& path, std::string_view contents);

// Line 3 of the door's configuration file, the board's name; the program ends with the file's
// error when it cannot be read.
std::string BoardNameFromConfig(const std::string& path);

struct ExportOptions {
  std::string html_dir;       // "" when no page is asked for
  std::string json_file;      // "" when no JSON is asked for
  std::string syncterm_file;  // "" when no syncterm.lst is asked for
  std::string sbbslist_file;  // "" when no sbbslist.json is asked for
  std::string folder;         // "" for the working folder
  std::string config;         // "" when no configuration file is given
  bool hide_down = false;     // the page leaves out the boards found down
};

// The options of the command line, or nullopt with *error saying what is wrong. `--help` gives
// nullopt with an empty *error.
std::optional<ExportOptions> ParseExportArgs(const std::vector<std::string>& args,
                                             std::string* error);

// The whole run; returns the exit code: 0 done, 1 a wrong command line, otherwise the DOS error
// number of the file operation that failed.
int RunExport(const std::vector<std::string>& args);

}  // namespace bk
