// BrdKeep.Svc, the listings' Internet services: an SQLite file beside BrdKeep.Dat, which keeps
// its records exactly as they were. A row is keyed by the record number and holds the tie of the
// listing it was saved with (ListingTie), so that a row left by a killed save or by a deleted
// listing whose slot another board reused never shows on the wrong card: it reads as unknown.
//
// Every write happens while the caller holds ListingFileLock, so a record and its services change
// under the one lock. Reads take no lock. A store that is missing is empty; one that cannot be
// opened or read (damaged, not a file, a folder without the rights) never stops the door: reads
// say kUnknown, writes write nothing, and one line goes to the door's log per process.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "door/data/listing_record.h"
#include "door/data/listing_services.h"

namespace bk {

constexpr const char* kServicesFileName = "BrdKeep.Svc";
// The schema's version in the file's user_version. Version 1 holds listing_service and the
// service checker's service_check; version 2 adds to each finding the address it was made for,
// the start of an outage and a changed host key (door/data/service_checks.h).
constexpr int kServicesSchemaVersion = 2;

// A 64-bit hash of what tells one board from another: its name, its telephone number and who
// entered it. A row belongs to the listing at its record only while the ties agree.
uint64_t ListingTie(const ListingRecord& listing);

enum class ServicesKnown {
  kKnown,    // the services saved with this very listing
  kNone,     // none saved for it
  kUnknown,  // the store could not say: unreadable, or its row belongs to another listing
};

struct ServicesRead {
  ServicesKnown known = ServicesKnown::kNone;
  ListingServices services;  // empty unless kKnown
  bool operator==(const ServicesRead&) const = default;
};

// The services of `listing` at its RecordNumber. Never creates the store.
ServicesRead ReadServices(const std::string& folder, const ListingRecord& listing);

// Saves `services` for `listing` at its RecordNumber, tied to it; empty services remove the row
// (and make no file where there is none). Services that fail the checks are never stored. True
// when the store holds what was asked. The caller holds ListingFileLock.
bool WriteServices(const std::string& folder, const ListingRecord& listing,
                   const ListingServices& services);

// Many WriteServices in one transaction, for a tool that saves thousands of listings at once: the
// store is made when missing, and what the writes saved is committed when the batch ends. Each
// write inside it still stands or falls alone. The caller holds ListingFileLock for its life.
class ServicesBatch {
 public:
  explicit ServicesBatch(const std::string& folder);
  ~ServicesBatch();
  ServicesBatch(const ServicesBatch&) = delete;
  ServicesBatch& operator=(const ServicesBatch&) = delete;
};

// Forgets the services and the check history of record `record` (its listing was deleted). The
// caller holds ListingFileLock.
void ForgetServices(const std::string& folder, int16_t record);

// One row of the store as it is, for the whole-list scans.
struct StoredServices {
  int16_t record = 0;
  uint64_t tie = 0;
  ListingServices services;
};

// Every row, in one query, ordered by record.
struct AllServices {
  bool readable = true;  // false: the store could not be read, every listing's are unknown
  std::vector<StoredServices> rows;
  // What ReadServices would say for `listing`.
  ServicesRead For(const ListingRecord& listing) const;
};
AllServices ReadAllServices(const std::string& folder);
// The rows of ReadAllServices whose telnet, SSH or rlogin host contains `upper`, which is
// upper-cased already (a host's letters a to z are compared upper-cased): the address search's
// read, which tests each row inside the query and copies only the rows that pass. The row still
// belongs to a listing only while For says so.
AllServices ReadServicesWithHost(const std::string& folder, std::string_view upper);

// The services of the listing being added or edited, beside CurrentListing: what was read when
// the listing was chosen (an add starts with none), and what the save writes with it.
extern ServicesRead& ChosenServices;
extern ListingServices& CurrentServices;

// Closes the store and forgets that trouble was reported (a new session, a test).
void ResetServicesStore();

// Test-only: when the environment variable BOARDKEEP_TEST_KILL_AT names `step`, the process
// stops itself with SIGKILL there, as a node killed at that moment would. The steps of a save
// (add, edit, deletion), all under the list's lock: "record-write" (nothing written yet),
// "services-write" (the record is written, its services not yet), "services-written" (both are
// written, the lock not yet let go).
void TestKillPoint(const char* step);

}  // namespace bk
