// BrdKeep.Dat: the four record operations, the built-in listings a new database starts with, and
// the write lock that the add and the importer append under.
#include "door/data/listing_db.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "door/data/record_file.h"
#include "platform/files.h"

namespace bk {

namespace {

namespace L = listing_layout;

// What differs between the four built-in boards; the rest is common to all of them.
struct BuiltInBoard {
  const char* board_name;
  const char* sysop_name;
  const char* area_code;
  const char* exchange;
  const char* last_four;
  const char* phone_text;
  const char* city;
  const char* state;
  const char* online_storage;
  int32_t max_baud;
  const char* baud_text;
  const char* hours;
  int16_t pay_required;
  const char* pay_rate;
  const char* support;
  const char* software_name;
  const char* software_version;
  const char* networks;
  const char* comment[5];
  const char* ad_file;
};

// Board 1 is temporarily off the air: its number reads "(000) OFF-LINE" instead of digits.
constexpr BuiltInBoard kBuiltInBoards[4] = {
    {"Lighthouse Point BBS",
     "Marta Quill",
     "000",
     "OFF",
     "LINE",
     "(000) OFF-LINE",
     "Harbor Springs",
     "Michigan",
     "240 MB",
     14400,
     "1200 - 14400",
     "24 Hours",
     0,
     "None",
     "IBM PC and compatibles",
     "Beacon",
     "2.10",
     "HarborNet",
     {"Home of the BoardKeep door and its list of boards.",
      "Support for sysops who run BoardKeep on their own boards.",
      "The newest BoardKeep release is always here first.",
      "Message areas for door authors and sysops alike.",
      "Calls taken at 1200 to 14400 baud, 24 hours a day."},
     "LIGHTHSE.ZIP"},
    {"Copper Kettle BBS",
     "Dale Fennimore",
     "503",
     "555",
     "0142",
     "(503) 555-0142",
     "Astoria",
     "Oregon",
     "120 MB",
     16800,
     "1200 - 16800",
     "24 Hours",
     0,
     "None",
     "IBM, Amiga",
     "Tinderbox",
     "1.7",
     "KettleNet",
     {"Cooking, canning and kitchen talk from the coast.", "Recipe files sorted by region.",
      "A friendly crowd of regulars every evening.", "Online games after midnight.",
      "New callers get full access on the first call."},
     "KETTLE.ZIP"},
    {"Night Owl Exchange",
     "Priya Castellan",
     "614",
     "555",
     "0178",
     "(614) 555-0178",
     "Delphi",
     "Ohio",
     "1.2 GB",
     16800,
     "1200 - 16800",
     "8pm - 6am",
     1,
     "$10 - $25 a year",
     "IBM, Mac, Atari",
     "Owlhost",
     "3.02",
     "OwlNet, HarborNet",
     {"Open through the night for the late crowd.", "Large file library of shareware tools.",
      "Members get two hours a day and more downloads.", "Weekly trivia contest with prizes.",
      "Visitors may look around for fifteen minutes."},
     "NIGHTOWL.ZIP"},
    {"Prairie Wind Online",
     "Hank Oberlin",
     "785",
     "555",
     "0163",
     "(785) 555-0163",
     "Cedar Bluff",
     "Kansas",
     "80 MB",
     14400,
     "1200 - 14400",
     "24 Hours",
     1,
     "$5 a month",
     "IBM PC",
     "Tumbleweed",
     "1.0",
     "PlainsNet",
     {"Weather, farming and small-town news.", "Local classified ads updated daily.",
      "Ask about the family rate.", "", ""},
     "PRAIRIE.ZIP"},
};

constexpr const char* kBuiltInInfoBy = "BoardKeep Support";

}  // namespace

ListingRecord BuiltInListing(int n) {
  const BuiltInBoard& b = kBuiltInBoards[n - 1];
  ListingRecord r;
  r.BoardName = b.board_name;
  r.SysopName = b.sysop_name;
  r.AreaCode = b.area_code;
  r.Exchange = b.exchange;
  r.LastFour = b.last_four;
  r.PhoneText = b.phone_text;
  r.City = b.city;
  r.State = b.state;
  r.Nodes = 1;
  r.SpareText = "None";
  r.SpareNumber = 0;
  r.OnlineStorage = b.online_storage;
  r.MinBaud = 1200;
  r.MaxBaud = b.max_baud;
  r.BaudText = b.baud_text;
  r.Hours = b.hours;
  r.PayRate = b.pay_rate;
  r.PayRequired = b.pay_required;
  r.Support = b.support;
  r.SoftwareName = b.software_name;
  r.SoftwareVersion = b.software_version;
  r.SoftwareText = r.SoftwareName + " " + r.SoftwareVersion;
  r.Networks = b.networks;
  for (size_t i = 0; i < r.Comment.size(); ++i) r.Comment[i] = b.comment[i];
  r.InfoBy = kBuiltInInfoBy;
  r.Status = kStatusBuiltIn;
  r.AdFile = b.ad_file;
  return r;
}

std::string ListingFilePath(const std::string& folder) {
  return DataFilePath(folder, kListingFileName);
}

void CountListings(const std::string& folder) {
  ListingCount = CountRecords(folder, kListingFileName, L::kRecordSize);
}

void ReadListing(const std::string& folder, int16_t n, ListingRecord& record) {
  ListingBytes bytes;
  ReadRecord(folder, kListingFileName, n, bytes);
  record = DecodeListing(bytes);
}

void WriteListing(const std::string& folder, const ListingRecord& record) {
  ListingBytes bytes = EncodeListing(record);
  WriteRecord(folder, kListingFileName, record.RecordNumber, bytes);
}

namespace {

void EndOnError(const char* operation, const std::error_code& err) {
  if (err) EndOnFileError(kListingFileName, {DosErrorFromErrno(err.value(), true), operation});
}

int64_t SizeOf(const std::string& path) {
  std::error_code err;
  const uintmax_t size = std::filesystem::file_size(path, err);
  EndOnError("size", err);
  return static_cast<int64_t>(size);
}

void DropSeedFile(const std::string& temp) {
  std::error_code err;
  std::filesystem::remove(temp, err);
}

// The file BrdKeep.Dat stands for: the file a link names (so that the link stays one), else
// BrdKeep.Dat itself.
std::filesystem::path TargetOf(const std::string& path) {
  std::error_code err;
  if (!std::filesystem::is_symlink(path, err)) return path;
  std::filesystem::path target = std::filesystem::canonical(path, err);
  return err ? std::filesystem::path(path) : target;
}

// The four built-in listings written whole to a file of this process's own beside `target`,
// for EnsureListingDatabase to put in place.
std::string WriteSeedFile(const std::filesystem::path& target) {
  std::string temp =
      (target.parent_path() / (".BrdKeep." + std::to_string(getpid()) + ".new")).string();
  std::string bytes;
  for (int n = 1; n <= 4; ++n) {
    ListingRecord listing = BuiltInListing(n);
    listing.RecordNumber = static_cast<int16_t>(n);
    const ListingBytes b = EncodeListing(listing);
    bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
  }
  FileStatus status = CreateEmpty(temp);
  if (status.ok()) status = WriteAt(temp, 0, bytes.data(), bytes.size());
  if (!status.ok()) {
    DropSeedFile(temp);
    EndOnFileError(kListingFileName, status);
  }
  return temp;
}

// Ends the program on a failure, the new file of built-in listings removed first.
void EndUnlessOk(const std::string& temp, const FileStatus& status) {
  if (status.ok()) return;
  DropSeedFile(temp);
  EndOnFileError(kListingFileName, status);
}

// An empty BrdKeep.Dat is replaced by the built-in listings under the lock, unless another node
// filled it first.
void ReplaceEmptyFile(const std::string& folder, const std::string& temp) {
  ListingFileLock lock(folder);
  const std::string path = ListingFilePath(folder);
  if (SizeOf(path) != 0) {
    DropSeedFile(temp);
    return;
  }
  EndUnlessOk(temp, RenameOver(temp, TargetOf(path).string()));
}

}  // namespace

void EnsureListingDatabase(const std::string& folder) {
  if (DataFilePresent(folder, kListingFileName)) {
    const int64_t size = SizeOf(ListingFilePath(folder));
    if (size == 0) {
      ReplaceEmptyFile(folder, WriteSeedFile(TargetOf(ListingFilePath(folder))));
    } else if (size % static_cast<int64_t>(L::kRecordSize) != 0) {
      // Cuts the fragment off; when another node keeps the lock, its next holder does.
      ListingFileLock lock(folder, ListingFileLock::OnBusy::kGiveUp);
    }
    CountListings(folder);
    return;
  }
  // A missing file is made by a hard link, which fails where another node made it first: two
  // nodes starting together in a new folder never replace each other's file.
  const std::string file = PathInFolder(folder, kListingFileName);
  const std::string temp = WriteSeedFile(file);
  std::error_code err;
  std::filesystem::create_hard_link(temp, file, err);
  if (!err) {
    DropSeedFile(temp);
  } else if (err == std::errc::file_exists) {
    if (SizeOf(ListingFilePath(folder)) == 0) {
      ReplaceEmptyFile(folder, temp);
    } else {
      DropSeedFile(temp);
    }
  } else {
    // A file system without hard links: an empty file is made where none is yet, and filled as
    // an empty one is.
    bool created = false;
    EndUnlessOk(temp, CreateNew(file, &created));
    ReplaceEmptyFile(folder, temp);
  }
  CountListings(folder);
}

bool ListingUnchanged(const std::string& folder, const ListingRecord& seen) {
  CountListings(folder);
  if (seen.RecordNumber < 1 || seen.RecordNumber > ListingCount) return false;
  ListingRecord now;
  ReadListing(folder, seen.RecordNumber, now);
  now.RecordNumber = seen.RecordNumber;
  return now == seen;
}

CheckedWrite WriteListingIfUnchanged(const std::string& folder, const ListingRecord& record,
                                     const ListingRecord& seen) {
  ListingFileLock lock(folder, ListingFileLock::OnBusy::kGiveUp);
  if (!lock.Held()) return CheckedWrite::kBusy;
  if (record.RecordNumber != seen.RecordNumber || !ListingUnchanged(folder, seen)) {
    return CheckedWrite::kChanged;
  }
  WriteListing(folder, record);
  return CheckedWrite::kWritten;
}

void CutListingsBackTo(const std::string& folder, int16_t count) {
  std::error_code err;
  std::filesystem::resize_file(ListingFilePath(folder),
                               static_cast<uintmax_t>(count) * L::kRecordSize, err);
  EndOnError("write", err);
  CountListings(folder);
}

std::chrono::milliseconds ListingLockWait() {
  const std::chrono::milliseconds most = kListingLockWait;
  const char* text = std::getenv("BOARDKEEP_TEST_LOCK_WAIT_MS");
  if (text == nullptr || *text == '\0') return most;
  char* end = nullptr;
  const long ms = std::strtol(text, &end, 10);
  if (*end != '\0' || ms <= 0 || ms > most.count()) return most;
  return std::chrono::milliseconds(ms);
}

namespace {
// Locks of this process held; only the outermost holds the file lock.
int lock_depth = 0;
}  // namespace

void ListingFileLock::DepthCount::Count() {
  ++lock_depth;
  counted = true;
}

ListingFileLock::DepthCount::~DepthCount() {
  if (counted) --lock_depth;
}

ListingFileLock::ListingFileLock(const std::string& folder, OnBusy on_busy) {
  if (lock_depth > 0) {
    depth_.Count();
    return;
  }
  const std::string path = ListingFilePath(folder);
  int fd = -1;
  const FileStatus status = LockFileForWriting(path, &fd, ListingLockWait());
  fd_.Reset(fd);
  if (status.dos_error == kDosLockViolation && on_busy == OnBusy::kGiveUp) return;
  EndOnFileError(kListingFileName, status);
  // From here on the lock is held: an ending below unwinds through fd_ and depth_, which give
  // the lock and the count back.
  depth_.Count();
  // Every append runs under this lock, so a fragment seen here is a write that died part way.
  const int64_t size = SizeOf(path);
  const int64_t whole = size - size % static_cast<int64_t>(L::kRecordSize);
  if (whole != size) {
    std::error_code err;
    std::filesystem::resize_file(path, static_cast<uintmax_t>(whole), err);
    EndOnError("write", err);
  }
}

}  // namespace bk
