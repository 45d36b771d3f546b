// What an add and a list download hold while they run, so that a later start can tell what a
// node killed part way left behind from what a live node is still using, and clean it. Each holds
// an fcntl lock on a file of its own for its life; a lock dies with its process (also with kill
// -9), so a later start that can take it knows the owner is gone. Locks are held on open file
// descriptions that no program the door runs inherits.
#pragma once

#include <cstdint>
#include <string>

#include "door/data/listing_record.h"

namespace bk {

// The claim of an add on slot `record`, ahead of its ad upload: the marker file beside
// BrdKeep.Dat (its name and ".claim-" and the record number) holds each state of the record
// the add writes before it saves, and is locked while the add lives. Made, added to and removed
// under the listing file lock.
class ClaimMarker {
 public:
  ClaimMarker() = default;
  ~ClaimMarker();  // closes (a marker still there is then the start-up cleaner's)
  ClaimMarker(const ClaimMarker&) = delete;
  ClaimMarker& operator=(const ClaimMarker&) = delete;

  // Makes and locks the marker of `record`, or adds to the one held; then records `state`,
  // what the add is about to write at the slot (its ad name aside, which the upload sets).
  void Hold(int16_t record, const ListingRecord& state);
  // Removes the marker: the slot is saved or given back.
  void Remove();
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  std::string path_;
};

// The lock file of a list download's own folder, held while the folder is in use.
class FolderOwner {
 public:
  explicit FolderOwner(const std::string& folder);
  ~FolderOwner();
  FolderOwner(const FolderOwner&) = delete;
  FolderOwner& operator=(const FolderOwner&) = delete;

 private:
  int fd_ = -1;
};

// The name of the lock file inside a download's folder.
constexpr const char* kFolderOwnerFile = "OWNER.LCK";

// Removes the ad file `name` from ADS\ when no record of BrdKeep.Dat names it (in any letter
// case). Runs under the listing file lock, so no node accepts the name meanwhile.
void DropUnnamedAd(const std::string& name);

// At start-up: every claim marker no live node holds gives its slot back when the record there
// is still one of the states the dead add wrote (a blank deleted record, or the file cut back
// when it is the last), with its ad file when no listing names it; and every download folder
// (BK and six characters) whose lock file no live node holds is removed with what is in it.
void CleanAfterDeadNodes();

}  // namespace bk
