// What a killed node left behind: the add's claimed slot and the list download's folder, each
// held by an fcntl lock that its process's end releases.
#include "door/listings/leftovers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "door/base/text.h"
#include "door/data/listing_db.h"
#include "door/data/listing_scan.h"
#include "door/listings/ads.h"
#include "door/listings/edit_delete.h"
#include "door/listings/entry_form.h"
#include "door/runtime/environment.h"
#include "platform/files.h"

namespace bk {
namespace {

namespace fs = std::filesystem;
namespace L = listing_layout;

constexpr std::string_view kClaimSuffix = ".claim-";
constexpr std::string_view kFolderLead = "BK";
constexpr size_t kFolderNameLength = 8;  // BK and the six characters mkdtemp picks

// Opens `path` (made when `create`) and takes a write lock on the whole of it without waiting.
// Returns the descriptor, or -1 when the file is not there or another live process holds it.
int OpenLocked(const std::string& path, bool create) {
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0644);
  if (fd < 0) return -1;
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  while (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    if (errno == EINTR) continue;
    close(fd);
    return -1;
  }
  return fd;
}

// The record bytes that count when a claim's record is compared: all but the ad's name.
bool SameButTheAd(ListingView a, ListingView b) {
  return std::equal(a.begin(), a.begin() + L::kAdFile, b.begin());
}

// Gives back slot `record` when it still holds one of the states in the marker (read from
// `fd`); then drops the ad it named. Under the listing file lock.
void ReclaimSlot(int fd, int16_t record) {
  std::vector<ListingBytes> states;
  ListingBytes state;
  for (off_t at = 0;
       pread(fd, state.data(), state.size(), at) == static_cast<ssize_t>(state.size());
       at += static_cast<off_t>(state.size())) {
    states.push_back(state);
  }
  CountListings(Env.working_folder);
  if (record < 1 || record > ListingCount) return;
  ListingRecord now;
  ReadListing(Env.working_folder, record, now);
  now.RecordNumber = record;
  const ListingBytes bytes = EncodeListing(now);
  const bool ours = std::any_of(states.begin(), states.end(), [&bytes](const ListingBytes& s) {
    return SameButTheAd(ListingView(s), ListingView(bytes));
  });
  if (!ours) return;
  if (record == ListingCount) {
    CutListingsBackTo(Env.working_folder, static_cast<int16_t>(ListingCount - 1));
  } else {
    ListingRecord blank = now;
    BlankListing(blank);
    WriteListing(Env.working_folder, blank);
  }
  DropUnnamedAd(now.AdFile);
}

// The record number of a claim marker's file name, or 0 when `name` is none.
int16_t ClaimedRecord(const std::string& name, const std::string& listing_file) {
  const std::string lead = listing_file + std::string(kClaimSuffix);
  if (name.size() <= lead.size() || name.compare(0, lead.size(), lead) != 0) return 0;
  int value = 0;
  for (char c : std::string_view(name).substr(lead.size())) {
    if (c < '0' || c > '9' || value > 32767) return 0;
    value = value * 10 + (c - '0');
  }
  return value >= 1 && value <= 32767 ? static_cast<int16_t>(value) : 0;
}

// The file at `path` is still the one open at `fd` (not removed, nor made anew since).
bool StillTheFile(const std::string& path, int fd) {
  struct stat open_file = {};
  struct stat named = {};
  return fstat(fd, &open_file) == 0 && stat(path.c_str(), &named) == 0 &&
         open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

// Takes the lock of each marker first: a start that finds none held by a dead add never takes
// the listing file lock (nor needs to write at all).
void CleanClaims() {
  const fs::path listing_file = ListingFilePath(Env.working_folder);
  const fs::path folder = listing_file.has_parent_path() ? listing_file.parent_path() : ".";
  std::error_code err;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, err)) {
    const int16_t record =
        ClaimedRecord(entry.path().filename().string(), listing_file.filename().string());
    if (record == 0) continue;
    const std::string path = entry.path().string();
    const int fd = OpenLocked(path, false);
    if (fd < 0) continue;  // a live add holds it
    {
      // An add removes its marker under this lock before it lets the marker's lock go: a
      // marker still in place now was left by an add that died.
      ListingFileLock lock(Env.working_folder);
      if (StillTheFile(path, fd)) {
        ReclaimSlot(fd, record);
        fs::remove(path, err);
      }
    }
    close(fd);
  }
}

void CleanDownloadFolders() {
  std::error_code err;
  const fs::path folder = Env.working_folder.empty() ? fs::path(".") : fs::path(Env.working_folder);
  std::vector<fs::path> gone;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, err)) {
    const std::string name = entry.path().filename().string();
    if (name.size() != kFolderNameLength || name.compare(0, 2, kFolderLead) != 0) continue;
    if (!entry.is_directory(err)) continue;
    // A folder without the lock file is not known to be a download's: it is left alone.
    const int fd = OpenLocked((entry.path() / kFolderOwnerFile).string(), false);
    if (fd < 0) continue;
    fs::remove_all(entry.path(), err);
    close(fd);
  }
}

}  // namespace

ClaimMarker::~ClaimMarker() {
  if (fd_ >= 0) close(fd_);
}

void ClaimMarker::Hold(int16_t record, const ListingRecord& state) {
  if (fd_ < 0) {
    path_ =
        ListingFilePath(Env.working_folder) + std::string(kClaimSuffix) + std::to_string(record);
    // A marker of this slot left by a dead add (the start-up cleaner has not run since) starts
    // afresh; one held by a live add cannot exist, as that add's slot is not free.
    std::error_code err;
    fs::remove(path_, err);
    fd_ = OpenLocked(path_, true);
    if (fd_ < 0) return;  // no marker: the add goes on as it would without one
  }
  ListingRecord copy = state;
  copy.RecordNumber = record;
  const ListingBytes bytes = EncodeListing(copy);
  struct stat st = {};
  if (fstat(fd_, &st) == 0) {
    [[maybe_unused]] ssize_t n = pwrite(fd_, bytes.data(), bytes.size(), st.st_size);
  }
}

void ClaimMarker::Remove() {
  if (fd_ < 0) return;
  std::error_code err;
  fs::remove(path_, err);
  close(fd_);
  fd_ = -1;
}

FolderOwner::FolderOwner(const std::string& folder) {
  fd_ = OpenLocked(PathInFolder(folder, kFolderOwnerFile), true);
}

FolderOwner::~FolderOwner() {
  if (fd_ >= 0) close(fd_);
}

void DropUnnamedAd(const std::string& name) {
  if (!IsPlainFileName(name)) return;
  const std::string wanted = UpperCase(name);
  CountListings(Env.working_folder);
  ListingScan scan(Env.working_folder, ListingCount);
  const int16_t named = FindRecord(scan, 1, [&wanted](ListingView r) {
    return UpperCase(RawText(r, L::kAdFile, L::kAdFileCap)) == wanted;
  });
  if (named == 0) EraseAdFile(name);
}

void CleanAfterDeadNodes() {
  CleanClaims();
  CleanDownloadFolders();
}

}  // namespace bk
