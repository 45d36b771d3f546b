// BrdKeep.Dat, the listing database: count, read record n, write a record at its own position,
// create the file with the four built-in listings. Every call opens and closes the file; any
// failure other than the two probes ends the program with the DOS error number.
#pragma once

#include <cstdint>
#include <string>

#include "door/data/listing_record.h"

namespace bk {

constexpr const char* kListingFileName = "BrdKeep.Dat";

extern int16_t ListingCount;
extern ListingRecord CurrentListing;
// No listing counted and none current, as before start-up counts the file.
void ResetListingState();

void CountListings();
void ReadListing(int16_t n, ListingRecord& record);
void WriteListing(const ListingRecord& record);
// At start-up: a missing or empty BrdKeep.Dat gets the four built-in listings, written whole
// under a temporary name and then put in place in one step, so that no node ever sees part of
// them; a file that ends in part of a record is cut back to whole records.
void EnsureListingDatabase();
// Writes `record` at its RecordNumber under the file lock, but only while the file still holds
// `seen` there (the listing as it was read when the caller chose it); false, with nothing
// written, when another node changed, removed or reused it since.
bool WriteListingIfUnchanged(const ListingRecord& record, const ListingRecord& seen);
// True when record seen.RecordNumber of the file still equals `seen` (its RecordNumber aside).
bool ListingUnchanged(const ListingRecord& seen);
// Under the file lock: cuts the file back to its first `count` records.
void CutListingsBackTo(int16_t count);
// The notice of an edit or deletion that found its listing changed by another node.
constexpr const char* kChangedOnAnotherNode =
    "This listing was changed on another node; nothing was saved.";
// Built-in listing 1-4 (RecordNumber left 0).
ListingRecord BuiltInListing(int n);

// An fcntl write lock on BrdKeep.Dat, held for the object's life: the add's slot choice and
// write, the checked writes of the edit and the deletion and the importer's append run under
// it. Readers take no lock. The outermost lock first cuts off a part of a record left at the
// end by a write that was killed, so that nothing is ever written after such a fragment. The lock
// belongs to its own open file description, so the record transfers made under it (each opening and
// closing the file) keep it; a lock made while another is alive in the same process is a no-op, so
// nesting cannot deadlock. A failure to lock ends the program like any file failure.
class ListingFileLock {
 public:
  ListingFileLock();
  ~ListingFileLock();
  ListingFileLock(const ListingFileLock&) = delete;
  ListingFileLock& operator=(const ListingFileLock&) = delete;

 private:
  int fd_ = -1;
};

// The path BrdKeep.Dat is used under in the working folder (found without regard to letter case).
std::string ListingFilePath();

}  // namespace bk
