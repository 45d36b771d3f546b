// BrdKeep.Dat: the four record operations, the built-in listings a new database starts with, and
// the write lock that the add and the importer append under.
#include "door/data/listing_db.h"

#include "door/data/record_file.h"

namespace bk {

int16_t ListingCount = 0;
ListingRecord CurrentListing;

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

std::string ListingFilePath() { return DataFilePath(kListingFileName); }

void CountListings() { ListingCount = CountRecords(kListingFileName, L::kRecordSize); }

void ReadListing(int16_t n, ListingRecord& record) {
  ListingBytes bytes;
  ReadRecord(kListingFileName, n, bytes.data(), bytes.size());
  record = DecodeListing(bytes.data());
}

void WriteListing(const ListingRecord& record) {
  ListingBytes bytes = EncodeListing(record);
  WriteRecord(kListingFileName, record.RecordNumber, bytes.data(), bytes.size());
}

void EnsureListingDatabase() {
  if (DataFilePresent(kListingFileName)) return;
  // Created only where it is still missing: a node starting at the same moment in a new folder
  // may have made it since the probe, and truncating would lose what that node wrote.
  bool created = false;
  EndOnFileError(kListingFileName, CreateNew(DataFilePath(kListingFileName), &created));
  if (!created) {
    CountListings();
    return;
  }
  CountListings();
  CurrentListing = BuiltInListing(1);
  CurrentListing.RecordNumber = static_cast<int16_t>(ListingCount + 1);
  WriteListing(CurrentListing);
  for (int n = 2; n <= 4; ++n) {
    CountListings();
    CurrentListing = BuiltInListing(n);
    CurrentListing.RecordNumber = static_cast<int16_t>(ListingCount + 1);
    WriteListing(CurrentListing);
  }
  CountListings();
}

namespace {
// Locks of this process still alive; only the outermost holds the file lock.
int lock_depth = 0;
}  // namespace

ListingFileLock::ListingFileLock() {
  if (lock_depth++ > 0) return;
  FileStatus status = LockFileForWriting(ListingFilePath(), &fd_);
  if (!status.ok()) --lock_depth;
  EndOnFileError(kListingFileName, status);
}

ListingFileLock::~ListingFileLock() {
  --lock_depth;
  UnlockFile(fd_);
}

}  // namespace bk
