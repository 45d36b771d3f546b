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

void CountListings();
void ReadListing(int16_t n, ListingRecord& record);
void WriteListing(const ListingRecord& record);
void EnsureListingDatabase();
// Built-in listing 1-4 (RecordNumber left 0).
ListingRecord BuiltInListing(int n);

// An fcntl write lock on BrdKeep.Dat, held for the object's life: the add's slot choice and
// write and the importer's append run under it. Readers take no lock. The lock belongs to its
// own open file description, so the record transfers made under it (each opening and closing
// the file) keep it; a lock made while another is alive in the same process is a no-op, so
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

// The path BrdKeep.Dat is used under (found without regard to letter case).
std::string ListingFilePath();

}  // namespace bk
