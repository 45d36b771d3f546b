// BrdKeep.Dat, the listing database: count, read record n, write a record at its own position,
// create the file with the four built-in listings. Every call opens and closes the file; any
// failure other than the two probes ends the program with the DOS error number.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "door/data/listing_record.h"
#include "platform/unique_fd.h"

namespace bk {

constexpr const char* kListingFileName = "BrdKeep.Dat";

// Members of the run's RecordState.
extern int16_t& ListingCount;
extern ListingRecord& CurrentListing;

// Every call that touches BrdKeep.Dat takes the folder it is found in ("" for the process's
// working directory), as platform/files.h does.
void CountListings(const std::string& folder);
void ReadListing(const std::string& folder, int16_t n, ListingRecord& record);
void WriteListing(const std::string& folder, const ListingRecord& record);
// At start-up: a missing or empty BrdKeep.Dat gets the four built-in listings, written whole
// under a temporary name and then put in place in one step, so that no node ever sees part of
// them; a file that ends in part of a record is cut back to whole records.
void EnsureListingDatabase(const std::string& folder);
// What a checked write did: wrote the record, or wrote nothing because another node changed the
// listing since it was read, or because another node held the write lock for longer than the
// wait.
enum class CheckedWrite { kWritten, kChanged, kBusy };
// Writes `record` at its RecordNumber under the file lock, but only while the file still holds
// `seen` there (the listing as it was read when the caller chose it); nothing is written when
// another node changed, removed or reused it since, or kept the lock past the wait.
CheckedWrite WriteListingIfUnchanged(const std::string& folder, const ListingRecord& record,
                                     const ListingRecord& seen);
// True when record seen.RecordNumber of the file still equals `seen` (its RecordNumber aside).
bool ListingUnchanged(const std::string& folder, const ListingRecord& seen);
// Under the file lock: cuts the file back to its first `count` records.
void CutListingsBackTo(const std::string& folder, int16_t count);
// The notice of an edit or deletion that found its listing changed by another node.
constexpr const char* kChangedOnAnotherNode =
    "This listing was changed on another node; nothing was saved.";
// The notice of a save given up because the write lock stayed with another node past the wait.
constexpr const char* kListingFileBusy =
    "The list is busy on another node; nothing was saved. Please try again.";
// Built-in listing 1-4 (RecordNumber left 0).
ListingRecord BuiltInListing(int n);

// The longest any node waits for the write lock on BrdKeep.Dat. A wait that passes it gives the
// operation up and nothing is written, so that a node that keeps the lock (an importer stuck on
// its input, a process stopped with the lock taken) never holds the others for ever.
constexpr std::chrono::seconds kListingLockWait{15};
// The wait in force: kListingLockWait, or a shorter one in milliseconds that tests set in the
// environment variable BOARDKEEP_TEST_LOCK_WAIT_MS (a longer or malformed value is ignored).
std::chrono::milliseconds ListingLockWait();

// An fcntl write lock on BrdKeep.Dat, held for the object's life: the add's slot choice and
// write, the checked writes of the edit and the deletion and the importer's append run under
// it. Readers take no lock. The outermost lock first cuts off a part of a record left at the
// end by a write that was killed, so that nothing is ever written after such a fragment. The lock
// belongs to its own open file description, so the record transfers made under it (each opening and
// closing the file) keep it; a lock made while another is held in the same process is a no-op, so
// nesting cannot deadlock. A failure to lock ends the program like any file failure; so does a wait
// past ListingLockWait(), unless the lock is made to give up instead.
class ListingFileLock {
 public:
  // kEnd: a wait past the bound ends the program with a one-line report and exit code 33 (for
  // what cannot go on without the lock: a new database at start-up). kGiveUp: the lock is then
  // simply not held, and the caller writes nothing and says so (every save).
  enum class OnBusy { kEnd, kGiveUp };
  // Locks BrdKeep.Dat in `folder`.
  explicit ListingFileLock(const std::string& folder, OnBusy on_busy = OnBusy::kEnd);
  ListingFileLock(const ListingFileLock&) = delete;
  ListingFileLock& operator=(const ListingFileLock&) = delete;

  // True when the lock is held (by this object or by an outer one of the process).
  bool Held() const { return depth_.counted; }

 private:
  // This lock's part in the count of the process's held locks, given back however the object
  // ends: also when its constructor ends the program after the lock was taken.
  struct DepthCount {
    bool counted = false;
    void Count();
    ~DepthCount();
  };
  DepthCount depth_;
  UniqueFd fd_;  // the locked description; closing it releases the lock
};

// The path BrdKeep.Dat is used under in `folder` (found without regard to letter case).
std::string ListingFilePath(const std::string& folder);

}  // namespace bk
