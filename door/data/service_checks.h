// What the service checker found when it last visited each of a listing's services, kept in
// BrdKeep.Svc beside the services themselves. A finding is tied to the listing it was made for
// (the record and ListingTie, as the services are) and to the address it reached: once a sysop
// changes a host or a port, the old finding no longer says anything about the service.
//
// Writes happen while the caller holds ListingFileLock, as the services' own do. Reads take no
// lock. A store that cannot be read leaves every service unchecked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/data/listing_record.h"
#include "door/data/listing_services.h"

namespace bk {

enum class CheckedProtocol { kTelnet, kSsh, kRlogin, kWeb };

// "telnet", "ssh", "rlogin", "web": the names the store and the exports use.
std::string_view ProtocolName(CheckedProtocol protocol);
std::optional<CheckedProtocol> ProtocolNamed(std::string_view name);

// One service of a listing as the checker reaches it. A web address keeps the whole address in
// `host` and port 0.
struct ServiceAddress {
  CheckedProtocol protocol = CheckedProtocol::kTelnet;
  std::string host;
  int port = 0;
  bool operator==(const ServiceAddress&) const = default;
};

// The services a listing names, in the order the card shows them: telnet, SSH, rlogin, web.
std::vector<ServiceAddress> AddressesOf(const ListingServices& services);

// How many bytes of a board's answer screen are kept.
constexpr size_t kAnswerScreenCap = 16384;

struct ServiceCheck {
  ServiceAddress address;
  int64_t checked_at = 0;  // seconds since the epoch
  bool up = false;
  // Why it is down, in a few words: "refused", "timed out", "no such host", "closed at once", or
  // what else went wrong. Empty when up.
  std::string reason;
  int64_t connect_ms = -1;      // -1: no connection was made
  std::string answer_screen;    // the bytes the board sent, as received, at most kAnswerScreenCap
  std::string software;         // what the banner names, or ""
  std::string ssh_fingerprint;  // as `ssh-keygen -lf` prints it ("SHA256:..."), or ""
  bool fingerprint_changed = false;  // differs from the one the check before saw
  int failure_streak = 0;            // checks in a row that found it down
  int64_t last_up = 0;               // the last check that found it up; 0: never
  int64_t down_since = 0;            // the first check of the current failure streak; 0 when up
  bool operator==(const ServiceCheck&) const = default;
};

// The finding to store for a new check `fresh`, given the one stored before for the same address
// (none when it was never checked): carries the streak, the last time up, the start of the
// outage, and whether the SSH host key changed. A host key that a failed check could not read
// keeps the one seen before.
ServiceCheck MergeCheck(const std::optional<ServiceCheck>& previous, ServiceCheck fresh);

// The finding among `checks` for `address` (host compared without letter case), or nullptr.
const ServiceCheck* FindCheck(const std::vector<ServiceCheck>& checks,
                              const ServiceAddress& address);

// The findings stored for `listing`, at its record and tied to it. Never creates the store.
std::vector<ServiceCheck> ReadServiceChecks(const std::string& folder,
                                            const ListingRecord& listing);

struct StoredCheck {
  int16_t record = 0;
  uint64_t tie = 0;
  ServiceCheck check;
};

// Every finding, in one query, ordered by record, for the whole-list screens and the exports.
// A reader that never shows the answer screens (the exports) leaves them out: a list of thousands
// of boards holds up to kAnswerScreenCap bytes a service.
enum class AnswerScreens { kRead, kLeftOut };
struct AllServiceChecks {
  bool readable = true;
  std::vector<StoredCheck> rows;
  // What ReadServiceChecks would give for `listing`.
  std::vector<ServiceCheck> For(const ListingRecord& listing) const;
};
AllServiceChecks ReadAllServiceChecks(const std::string& folder,
                                      AnswerScreens screens = AnswerScreens::kRead);

// Stores `checks` in one transaction, each replacing the finding before it for its record, tie
// and protocol. A finding for a listing whose services no longer name that address, or whose slot
// now holds another listing, is dropped. True when the store holds what was asked. The caller
// holds ListingFileLock.
bool WriteServiceChecks(const std::string& folder, const std::vector<StoredCheck>& checks);

}  // namespace bk
