// Whole-list scans read in blocks, on real files: the raw field tests, the bounds of a full
// list, a file cut back during a scan; and the special files a data file may be replaced by.
#include "door/data/listing_scan.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "door/base/ending.h"
#include "door/data/color_scheme.h"
#include "door/data/listing_db.h"
#include "door/data/protocol_table.h"
#include "door/runtime/environment.h"
#include "tests/unit/data/data_test_support.h"
#include "tests/unit/door_test.h"

namespace bk {
namespace {

namespace L = listing_layout;

// Checks scans of the listing file, where ListingScan reads a block of records at a time and
// FindRecord walks them with a test on the raw bytes. A record in the block already held is served
// from memory, while a later block comes from the file as it is then, and Forget makes the scan
// start afresh from the file now under the name. The tests change, replace or shorten the file
// between such steps to pin down which version is seen. This limit is the largest int16_t, the
// type of RecordNumber.
constexpr int kMostRecords = 32767;

// Each record's name and phone text contain its number, so a search for one of them can match only
// one record and a misplaced read is noticed.
ListingRecord Numbered(int n) {
  ListingRecord r;
  r.RecordNumber = static_cast<int16_t>(n);
  r.BoardName = "Board " + std::to_string(n);
  r.PhoneText = "(555) 555-" + std::to_string(n);
  r.Nodes = static_cast<int16_t>(n % 7);
  r.Status = kStatusEntered;
  return r;
}

std::string Records(int count) {
  std::string bytes;
  // A full list takes 32767 * 1325 bytes, about 43 MB, so the room is reserved once instead of
  // growing the string again and again.
  bytes.reserve(static_cast<size_t>(count) * L::kRecordSize);
  for (int n = 1; n <= count; ++n) {
    ListingBytes b = EncodeListing(Numbered(n));
    bytes.append(b.begin(), b.end());
  }
  return bytes;
}

class ListingScanTest : public DoorTest {};

TEST_F(ListingScanTest, RawFieldsReadAsTheDecoderReadsThem) {
  ListingRecord r = Numbered(12);
  r.BoardName = "Harbour lights";
  r.MinBaud = 2400;
  // A negative value shows that the raw reader keeps the sign of a 32-bit field.
  r.MaxBaud = -7;
  r.Status = 9;
  ListingBytes b = EncodeListing(r);
  EXPECT_EQ("Harbour lights", RawText(b, L::kBoardName, L::kText60));
  EXPECT_EQ(12, RawInt16(b, L::kRecordNumber));
  EXPECT_EQ(2400, RawInt32(b, L::kMinBaud));
  EXPECT_EQ(-7, RawInt32(b, L::kMaxBaud));
  EXPECT_EQ(kStatusEntered, RawStatus(b)) << "an unknown Status counts as entered";
  // A length byte past the capacity is the capacity, as in DecodeListing.
  b[L::kAreaCode] = 200;
  // With a length byte of 200 the raw reader must stop at the field's 3 characters, or it would
  // run on into the fields behind it.
  EXPECT_EQ(DecodeListing(b).AreaCode, RawText(b, L::kAreaCode, L::kAreaCodeCap));
  EXPECT_EQ(3u, RawText(b, L::kAreaCode, L::kAreaCodeCap).size());
}

TEST_F(ListingScanTest, UpperCasedContainmentTouchesOnlyLettersAToZ) {
  struct Case {
    std::string_view text, upper;
    bool contained;
  };
  // The second string is expected in upper case already; only the text is folded. Bytes outside a
  // to z must match exactly, so \x82 does not find \x90, and an empty search string is contained
  // in everything.
  const Case cases[] = {
      {"Harbour Lights", "LIGHT", true}, {"harbour lights", "HARBOUR L", true},
      {"Harbour", "HARBOURS", false},    {"anything", "", true},
      {"caf\x82 bar", "\x82 B", true},   {"caf\x82", "CAF\x90", false},
      {"x[y]z", "X[Y]", true},           {"", "A", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.contained, ContainsUpperCased(c.text, c.upper)) << c.text << " / " << c.upper;
  }
}

TEST_F(ListingScanTest, AFullListIsScannedToItsLastRecordAndNoFurther) {
  // The 100 stray bytes after the last record must add nothing to the count and must not be
  // offered as a record.
  WriteFileBytes(dir_ / kListingFileName, Records(kMostRecords) + std::string(100, 'x'));
  CountListings(Env.working_folder);
  ASSERT_EQ(kMostRecords, ListingCount);
  ListingScan scan(Env.working_folder, ListingCount);
  const std::string last = "(555) 555-32767";
  EXPECT_EQ(kMostRecords, FindRecord(scan, 1, [&](ListingView r) {
              return RawText(r, L::kPhoneText, L::kText60) == last;
            }));
  EXPECT_EQ(0, FindRecord(scan, 1, [](ListingView) { return false; }));
  EXPECT_EQ("Board 32767", scan.Decode(kMostRecords).BoardName);
  // Adding 1 to 32767 in 16 bits wraps to -32768, so that number is tried as well as 0; both must
  // give no record.
  EXPECT_EQ(nullptr, scan.Record(-32768));
  EXPECT_EQ(nullptr, scan.Record(0));
  // Every record is visited once, in order.
  int visited = 0;
  int16_t previous = 0;
  FindRecord(scan, 1, [&](ListingView r) {
    ++visited;
    EXPECT_EQ(previous + 1, RawInt16(r, L::kRecordNumber));
    previous = RawInt16(r, L::kRecordNumber);
    // Returning false keeps the search going, so the callback sees the whole list.
    return false;
  });
  EXPECT_EQ(kMostRecords, visited);
}

TEST_F(ListingScanTest, AScanSeesWritesMadeBeforeABlockIsRead) {
  WriteFileBytes(dir_ / kListingFileName, Records(500));
  CountListings(Env.working_folder);
  ListingScan scan(Env.working_folder, ListingCount);
  ASSERT_NE(nullptr, scan.Record(1));
  ListingRecord changed = Numbered(2);
  changed.BoardName = "Changed";
  WriteListing(Env.working_folder, changed);
  // Record 2 came into memory together with record 1, so the scan still shows the old name until
  // Forget drops the block.
  EXPECT_EQ("Board 2", scan.Decode(2).BoardName) << "the block already held";
  scan.Forget();
  EXPECT_EQ("Changed", scan.Decode(2).BoardName);
}

// Runs body in a child process, as another node would, and waits for it to finish.
void InAnotherProcess(const std::function<void()>& body) {
  // The child leaves through _exit so that it never runs the rest of the test program. A failed
  // ASSERT below returns only from this helper, and the calling test goes on.
  const pid_t pid = fork();
  if (pid == 0) _exit(RunUntilExit(body));
  int status = 0;
  ASSERT_EQ(pid, waitpid(pid, &status, 0));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(ListingScanTest, AScanSeesWhatAnotherNodeSavedBeforeItsNextBlock) {
  WriteFileBytes(dir_ / kListingFileName, Records(500));
  CountListings(Env.working_folder);
  ListingScan scan(Env.working_folder, ListingCount);
  ASSERT_EQ("Board 1", scan.Decode(1).BoardName);
  // Saved by another process while the scan holds its first block and the open file.
  InAnotherProcess([] {
    // Both numbers must lie beyond the block read for record 1, since records in a block already
    // held are not read again. A larger block size would call for higher numbers here.
    for (const int n : {300, 500}) {
      ListingRecord changed = Numbered(n);
      changed.BoardName = "Saved by node 2";
      WriteListing(Env.working_folder, changed);
    }
  });
  EXPECT_EQ("Saved by node 2", scan.Decode(300).BoardName);
  EXPECT_EQ("Saved by node 2", scan.Decode(500).BoardName);
  // The next scan too, and one more save between the two.
  InAnotherProcess([] {
    ListingRecord changed = Numbered(2);
    changed.BoardName = "Saved again";
    WriteListing(Env.working_folder, changed);
  });
  // A new scan holds no block yet, so it also sees the change to record 2, which the first scan
  // had in memory.
  ListingScan next(Env.working_folder, ListingCount);
  EXPECT_EQ("Saved again", next.Decode(2).BoardName);
  EXPECT_EQ("Saved by node 2", next.Decode(300).BoardName);
}

TEST_F(ListingScanTest, AfterForgetAScanReadsTheFileNowUnderTheName) {
  WriteFileBytes(dir_ / kListingFileName, Records(400));
  CountListings(Env.working_folder);
  ListingScan scan(Env.working_folder, ListingCount);
  ASSERT_EQ("Board 1", scan.Decode(1).BoardName);
  // A new list put in place of the old one while the caller was at a card.
  std::string replaced = Records(400);
  ListingRecord first = Numbered(1);
  first.BoardName = "New list";
  const ListingBytes bytes = EncodeListing(first);
  // The encoded record has the same length as the one it replaces, so the other 399 keep their
  // positions.
  replaced.replace(0, bytes.size(), reinterpret_cast<const char*>(bytes.data()), bytes.size());
  WriteFileBytes(dir_ / "BrdKeep.New", replaced);
  // After the rename the name leads to a different file, while a descriptor opened earlier still
  // leads to the old one. Forget therefore has to give up the open file as well as the block.
  std::filesystem::rename(dir_ / "BrdKeep.New", dir_ / kListingFileName);
  scan.Forget();
  EXPECT_EQ("New list", scan.Decode(1).BoardName);
}

TEST_F(ListingScanTest, AFileCutBackDuringTheScanEndsTheScanWhereItEnds) {
  WriteFileBytes(dir_ / kListingFileName, Records(400));
  CountListings(Env.working_folder);
  ListingScan scan(Env.working_folder, ListingCount);
  ASSERT_NE(nullptr, scan.Record(1));
  // Ten bytes of record 301 remain and ListingCount still says 400, so the scan has to find the
  // end from what it can actually read.
  std::filesystem::resize_file(dir_ / kListingFileName, 300 * L::kRecordSize + 10);
  scan.Forget();
  EXPECT_NE(nullptr, scan.Record(300));
  EXPECT_EQ(nullptr, scan.Record(301));
  EXPECT_EQ(
      300, FindRecord(scan, 1, [](ListingView r) { return RawInt16(r, L::kRecordNumber) == 300; }));
  // The test accepts any record, so 0 can only mean that none was offered from 301 on.
  EXPECT_EQ(0, FindRecord(scan, 301, [](ListingView) { return true; }));
}

// Runs body in a child that is given a few seconds; its exit code, or -1 when it had to be
// stopped (it hung) or was killed.
int ExitCodeWithin(unsigned seconds, const std::function<void()>& body) {
  // The alarm's signal kills a child that hangs, so the wait below ends and -1 is returned. An
  // ending of the program is returned as its exit code.
  pid_t pid = fork();
  if (pid == 0) {
    std::freopen("/dev/null", "w", stderr);
    alarm(seconds);
    _exit(RunUntilExit(body));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(ListingScanTest, SpecialFilesInPlaceOfTheDataFilesEndTheStartWithFive) {
  struct DataFile {
    const char* name;
    void (*load)();
  };
  const DataFile files[] = {
      // The start counts the listings before it makes sure of the file.
      {kListingFileName,
       [] {
         CountListings(Env.working_folder);
         EnsureListingDatabase(Env.working_folder);
       }},
      {"Color.Dat", [] { LoadColorScheme(Env.working_folder); }},
      {"Protos.Dat", [] { LoadProtocolTable(Env.working_folder); }},
  };
  struct Special {
    const char* what;
    void (*make)(const char* name);
  };
  // Each of these could mislead a plain open: a FIFO blocks until a writer comes, /dev/null looks
  // like an empty file, /dev/zero never ends, and a dangling link looks like a missing file that
  // may be created.
  const Special specials[] = {
      {"a FIFO", [](const char* name) { ASSERT_EQ(0, mkfifo(name, 0666)); }},
      {"a link to /dev/null",
       [](const char* name) { std::filesystem::create_symlink("/dev/null", name); }},
      {"a link to /dev/zero",
       [](const char* name) { std::filesystem::create_symlink("/dev/zero", name); }},
      {"a dangling link",
       [](const char* name) { std::filesystem::create_symlink("nowhere/x", name); }},
  };
  for (const DataFile& f : files) {
    for (const Special& s : specials) {
      SCOPED_TRACE(std::string(f.name) + " as " + s.what);
      const std::string path = (dir_ / f.name).string();
      s.make(path.c_str());
      // In a child first: a start that hangs must not hang the test.
      const int code = ExitCodeWithin(10, f.load);
      EXPECT_EQ(5, code);
      // After a wrong result the load is not repeated in this process, where it could hang. The
      // special file still has to go, because the next one is made under the same name.
      if (code != 5) {
        std::filesystem::remove(path);
        continue;
      }
      Ending ending = EndingOf(f.load);
      EXPECT_EQ(5, ending.code);
      EXPECT_EQ(std::string(f.name) + ": open error (5)\n", ending.report);
      EXPECT_FALSE(std::filesystem::exists(dir_ / "nowhere")) << "nothing is made through the link";
      // Removing a link takes away the link itself and leaves its target alone.
      std::filesystem::remove(path);
    }
  }
}

TEST_F(ListingScanTest, ALinkToARegularFileIsUsed) {
  WriteFileBytes(dir_ / "listings.bin", Records(3));
  std::filesystem::create_symlink("listings.bin", dir_ / kListingFileName);
  EnsureListingDatabase(Env.working_folder);
  EXPECT_EQ(3, ListingCount);
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ / kListingFileName));
}

TEST_F(ListingScanTest, AnEmptyFileBehindALinkIsSeededAndTheLinkStays) {
  std::filesystem::create_directory(dir_ / "shared");
  WriteFileBytes(dir_ / "shared/list.dat", "");
  std::filesystem::create_symlink("shared/list.dat", dir_ / kListingFileName);
  // The seeded content has to end up in the file behind the link. Putting a new file under the
  // link's own name would replace the link and leave the shared list empty.
  EnsureListingDatabase(Env.working_folder);
  EXPECT_EQ(4, ListingCount);
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ / kListingFileName));
  EXPECT_EQ(5300u, std::filesystem::file_size(dir_ / "shared/list.dat"));
  // No seed is left beside the file or in the working folder.
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir_ / "shared")) entries += e.exists();
  EXPECT_EQ(1, entries);
}

}  // namespace
}  // namespace bk
