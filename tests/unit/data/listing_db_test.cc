// BrdKeep.Dat on real files: creation with the built-in listings, counting, reading, writing,
// the exit codes of failures and the write lock.
#include "door/data/listing_db.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "door/base/record_codec.h"
#include "door/runtime/environment.h"
#include "tests/unit/data/data_test_support.h"
#include "tests/unit/door_test.h"

namespace bk {
namespace {

// Exercises the listing database through a real BrdKeep.Dat: a test lays down raw records or none,
// calls the database functions, then checks the file's size or bytes, the global ListingCount and
// the record read back. The tests reach the file through dir_ and the code under test through
// Env.working_folder, so both must name the same folder. ListingCount is shared state that changes
// only when something counts, which is why several tests call CountListings before looking at it.
// Failures end the program, so they run inside EndingOf or a forked child, and the lock tests play
// the part of a second node.
class ListingDbTest : public DoorTest {
 protected:
  ListingRecord Numbered(int16_t n, const std::string& name) {
    ListingRecord r;
    r.RecordNumber = n;
    r.BoardName = name;
    r.Status = kStatusEntered;
    return r;
  }
  // Lays records 1 to count end to end, so record k starts at byte (k - 1) * 1325, then adds
  // extra_bytes of filler as the remains of an unfinished record.
  void WriteRecords(int count, size_t extra_bytes = 0) {
    std::string bytes;
    for (int k = 1; k <= count; ++k) {
      ListingBytes b =
          EncodeListing(Numbered(static_cast<int16_t>(k), "Board " + std::to_string(k)));
      bytes.append(b.begin(), b.end());
    }
    bytes.append(extra_bytes, 'x');
    WriteFileBytes(dir_ / "BrdKeep.Dat", bytes);
  }
  // The names in the working folder, sorted.
  std::vector<std::string> FolderNames() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(ListingDbTest, FreshStartWritesTheFourBuiltInListings) {
  EnsureListingDatabase(Env.working_folder);
  EXPECT_EQ(5300u, std::filesystem::file_size(dir_ / "BrdKeep.Dat"));
  EXPECT_EQ(4, ListingCount);
  for (int n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    ListingRecord r;
    ReadListing(Env.working_folder, n, r);
    ListingRecord expected = BuiltInListing(n);
    // The stored record has to carry its own position, so the number is put into the expected copy
    // before whole records are compared.
    expected.RecordNumber = n;
    EXPECT_EQ(expected, r);
    EXPECT_EQ(kStatusBuiltIn, r.Status);
    EXPECT_EQ(1, r.Nodes);
    EXPECT_EQ("None", r.SpareText);
    EXPECT_EQ(1200, r.MinBaud);
    EXPECT_EQ(r.SoftwareName + " " + r.SoftwareVersion, r.SoftwareText);
    EXPECT_EQ(BuiltInListing(1).InfoBy, r.InfoBy);
    // Ad files are 8.3 upper-case .ZIP names.
    ASSERT_GE(r.AdFile.size(), 5u);
    EXPECT_LE(r.AdFile.size(), 12u);
    EXPECT_EQ(".ZIP", r.AdFile.substr(r.AdFile.size() - 4));
    EXPECT_LE(r.AdFile.size() - 4, 8u);
    // The cast matters because std::islower is undefined for a negative char.
    for (char c : r.AdFile) EXPECT_FALSE(std::islower(static_cast<unsigned char>(c)));
  }
}

TEST_F(ListingDbTest, BuiltInListingsFollowTheirStructure) {
  struct Shape {
    int32_t max_baud;
    int16_t pay_required;
    int comments;
  };
  // Row n - 1 belongs to listing n. A change to a built-in listing's top speed, payment flag or
  // number of comment lines has to be made here too.
  const Shape shapes[] = {{14400, 0, 5}, {16800, 0, 5}, {16800, 1, 5}, {14400, 1, 3}};
  for (int n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    ListingRecord r = BuiltInListing(n);
    EXPECT_EQ(shapes[n - 1].max_baud, r.MaxBaud);
    EXPECT_EQ(shapes[n - 1].pay_required, r.PayRequired);
    if (r.PayRequired == 0) {
      EXPECT_EQ("None", r.PayRate);
    }
    // Comments must fill the slots from the front without a gap: with a count of 3, slots 0 to 2
    // hold text and slots 3 and 4 are empty.
    for (int c = 0; c < 5; ++c) EXPECT_EQ(c < shapes[n - 1].comments, !r.Comment[c].empty()) << c;
    const std::string composed = "(" + r.AreaCode + ") " + r.Exchange + "-" + r.LastFour;
    EXPECT_EQ(composed, r.PhoneText);
  }
  // Listing 1's number is not dialable: its exchange and last four are letters.
  ListingRecord down = BuiltInListing(1);
  for (char c : down.Exchange + down.LastFour)
    EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(c)));
}

TEST_F(ListingDbTest, AnEmptyDatabaseGetsTheBuiltInListingsAndNoSeedIsLeftBehind) {
  WriteFileBytes(dir_ / "BrdKeep.Dat", "");
  EnsureListingDatabase(Env.working_folder);
  EXPECT_EQ(4, ListingCount);
  ASSERT_EQ(5300u, std::filesystem::file_size(dir_ / "BrdKeep.Dat"));
  for (int n = 1; n <= 4; ++n) {
    ListingRecord r;
    ReadListing(Env.working_folder, n, r);
    ListingRecord expected = BuiltInListing(n);
    expected.RecordNumber = n;
    EXPECT_EQ(expected, r) << n;
  }
  // The exact folder content is compared, so a temporary file left over from the seeding would
  // show up as a second name.
  EXPECT_EQ(std::vector<std::string>{"BrdKeep.Dat"}, FolderNames());
  // A missing file the same, through its own path.
  std::filesystem::remove(dir_ / "BrdKeep.Dat");
  EnsureListingDatabase(Env.working_folder);
  EXPECT_EQ(5300u, std::filesystem::file_size(dir_ / "BrdKeep.Dat"));
  EXPECT_EQ(std::vector<std::string>{"BrdKeep.Dat"}, FolderNames());
}

TEST_F(ListingDbTest, AStartNeverReplacesListingsAlreadyThere) {
  // Two records are fewer than the four built-in ones, which shows that a short list is not topped
  // up; only a missing or empty file is seeded.
  WriteRecords(2);
  const std::string before = ReadFileBytes(dir_ / "BrdKeep.Dat");
  EnsureListingDatabase(Env.working_folder);
  EXPECT_EQ(before, ReadFileBytes(dir_ / "BrdKeep.Dat"));
  EXPECT_EQ(2, ListingCount);
}

TEST_F(ListingDbTest, APartOfARecordAtTheEndIsCutOffAtStartAndUnderTheLock) {
  // A save killed part way leaves 968 bytes of a record behind.
  WriteRecords(3, 968);
  // The file goes in with 3 * 1325 + 968 = 4943 bytes and must come out with 3975, the largest
  // multiple of 1325 that fits.
  EnsureListingDatabase(Env.working_folder);
  EXPECT_EQ(3u * 1325, std::filesystem::file_size(dir_ / "BrdKeep.Dat"));
  EXPECT_EQ(3, ListingCount);

  // Here no start is involved: taking the lock alone must cut 3150 bytes back to 2650, so that a
  // later append begins on a record boundary.
  WriteRecords(2, 500);
  { ListingFileLock lock(Env.working_folder); }
  EXPECT_EQ(2u * 1325, std::filesystem::file_size(dir_ / "BrdKeep.Dat"));
  // Whole records are never touched.
  WriteRecords(2);
  const std::string whole = ReadFileBytes(dir_ / "BrdKeep.Dat");
  { ListingFileLock lock(Env.working_folder); }
  EXPECT_EQ(whole, ReadFileBytes(dir_ / "BrdKeep.Dat"));
}

TEST_F(ListingDbTest, AWriteOverTheChosenListingHappensOnlyWhileItIsUnchanged) {
  WriteRecords(3);
  ListingRecord seen;
  ReadListing(Env.working_folder, 2, seen);
  ListingRecord edited = seen;
  edited.BoardName = "Edited";
  EXPECT_EQ(CheckedWrite::kWritten, WriteListingIfUnchanged(Env.working_folder, edited, seen));
  ListingRecord now;
  ReadListing(Env.working_folder, 2, now);
  EXPECT_EQ("Edited", now.BoardName);

  // Another node wrote the record since it was chosen: nothing is written.
  ListingRecord other = now;
  other.BoardName = "Another node's";
  WriteListing(Env.working_folder, other);
  edited.BoardName = "Edited again";
  // seen still holds the record as it was before both writes, so it no longer matches the file and
  // the edit is refused instead of overwriting the other node's text.
  EXPECT_EQ(CheckedWrite::kChanged, WriteListingIfUnchanged(Env.working_folder, edited, seen));
  ReadListing(Env.working_folder, 2, now);
  EXPECT_EQ("Another node's", now.BoardName);

  // The record is gone from the file altogether.
  ListingRecord last;
  ReadListing(Env.working_folder, 3, last);
  {
    ListingFileLock lock(Env.working_folder);
    CutListingsBackTo(Env.working_folder, 2);
  }
  EXPECT_EQ(2, ListingCount);
  // The same record is passed as both the new and the expected one, so only its absence from the
  // file can give kChanged. The size check below shows that it was not appended again as record 3.
  EXPECT_EQ(CheckedWrite::kChanged, WriteListingIfUnchanged(Env.working_folder, last, last));
  EXPECT_EQ(2u * 1325, std::filesystem::file_size(dir_ / "BrdKeep.Dat"));
}

TEST_F(ListingDbTest, AFileInAnotherLetterCaseIsUsed) {
  WriteRecords(2);
  std::filesystem::rename(dir_ / "BrdKeep.Dat", dir_ / "BRDKEEP.DAT");
  // The start must recognize the upper-case name as the database; otherwise it would seed a second
  // file beside it under the usual spelling.
  EnsureListingDatabase(Env.working_folder);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "BrdKeep.Dat"));
  CountListings(Env.working_folder);
  EXPECT_EQ(2, ListingCount);
  WriteListing(Env.working_folder, Numbered(3, "Third"));
  EXPECT_EQ(3u * 1325, std::filesystem::file_size(dir_ / "BRDKEEP.DAT"));
}

TEST_F(ListingDbTest, CountsWholeRecordsOnly) {
  CountListings(Env.working_folder);
  EXPECT_EQ(0, ListingCount) << "a missing file counts 0";
  // 3 * 1325 + 100 bytes divide into 3 whole records, and the rest is ignored without an error.
  WriteRecords(3, 100);
  CountListings(Env.working_folder);
  EXPECT_EQ(3, ListingCount);
}

TEST_F(ListingDbTest, WritesAtTheRecordNumberAndAppendsOneRecord) {
  WriteRecords(4);
  CountListings(Env.working_folder);
  ListingRecord deleted = Numbered(2, "Gone");
  deleted.Status = kStatusDeleted;
  WriteListing(Env.working_folder, deleted);
  // Record 5 begins exactly where the four existing records end, at byte 5300, so writing it
  // lengthens the file by one record, while record 2 above is overwritten in place.
  WriteListing(Env.working_folder, Numbered(5, "Fifth"));
  EXPECT_EQ(5u * 1325, std::filesystem::file_size(dir_ / "BrdKeep.Dat"));
  EXPECT_EQ(4, ListingCount) << "the write does not count";
  CountListings(Env.working_folder);
  EXPECT_EQ(5, ListingCount);
  ListingRecord r;
  ReadListing(Env.working_folder, 2, r);
  EXPECT_EQ(deleted, r);
  ReadListing(Env.working_folder, 5, r);
  EXPECT_EQ("Fifth", r.BoardName);
  ReadListing(Env.working_folder, 1, r);
  EXPECT_EQ("Board 1", r.BoardName);
}

TEST_F(ListingDbTest, FailuresEndWithTheDosErrorAndAReport) {
  Ending missing = EndingOf([&] { WriteListing(Env.working_folder, Numbered(1, "x")); });
  EXPECT_EQ(2, missing.code);
  EXPECT_EQ("BrdKeep.Dat: open error (2)\n", missing.report);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "BrdKeep.Dat")) << "a write never creates the file";

  WriteRecords(2, 100);
  ListingRecord r;
  // Record 3 starts at byte 2650, where only 100 of its 1325 bytes exist. The expected code 100 is
  // the DOS read error and has nothing to do with that length.
  Ending short_read = EndingOf([&] { ReadListing(Env.working_folder, 3, r); });
  EXPECT_EQ(100, short_read.code);
  EXPECT_EQ("BrdKeep.Dat: read error (100)\n", short_read.report);
}

TEST_F(ListingDbTest, AFolderInThePlaceOfTheFileIsAccessDenied) {
  std::filesystem::create_directory(dir_ / "BrdKeep.Dat");
  EXPECT_EQ(5, EndingOf([] { EnsureListingDatabase(Env.working_folder); }).code);
  ListingRecord r;
  EXPECT_EQ(5, EndingOf([&] { ReadListing(Env.working_folder, 1, r); }).code);
  EXPECT_EQ(5, EndingOf([&] { WriteListing(Env.working_folder, Numbered(1, "x")); }).code);
}

TEST_F(ListingDbTest, AFullDiskIsAWriteError) {
  WriteRecords(1);
  // Record 2 would start right at the 1325-byte limit, so its write fails as on a full disk. The
  // limit is set in a child because a lowered hard limit could not be raised again for the later
  // tests.
  EXPECT_EQ(101, ExitCodeWithFileLimit(
                     1325, [&] { WriteListing(Env.working_folder, Numbered(2, "x")); }));
  EXPECT_EQ(1325u, std::filesystem::file_size(dir_ / "BrdKeep.Dat"));
  std::filesystem::remove(dir_ / "BrdKeep.Dat");
  // A limit of 1000 bytes is less than one record, so the seeding fails before even the first
  // built-in listing is complete.
  EXPECT_EQ(101, ExitCodeWithFileLimit(1000, [] { EnsureListingDatabase(Env.working_folder); }));
  // The seeding stopped part way leaves neither a partial BrdKeep.Dat nor its seed behind.
  EXPECT_EQ(std::vector<std::string>{}, FolderNames());
}

// Whether another process could take a write lock on the file now, without waiting.
bool OtherProcessCanLock(const std::filesystem::path& path) {
  // The question is asked from a child because classic fcntl locks belong to a process and never
  // conflict with others of the same process. The child's exit drops whatever lock it obtained, so
  // the probe changes nothing for the caller.
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(path.c_str(), O_RDWR);
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // F_SETLK refuses at once instead of waiting, and the zeroed start and length cover the whole
    // file. A file that cannot be opened also counts as not lockable.
    _exit(fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(ListingDbTest, TheWriteLockOutlivesRecordTransfers) {
  WriteRecords(2);
  EXPECT_TRUE(OtherProcessCanLock(dir_ / "BrdKeep.Dat"));
  {
    ListingFileLock lock(Env.working_folder);
    EXPECT_FALSE(OtherProcessCanLock(dir_ / "BrdKeep.Dat"));
    // Each transfer opens and closes the file; the lock must survive those closes.
    ListingRecord r;
    ReadListing(Env.working_folder, 1, r);
    CountListings(Env.working_folder);
    WriteListing(Env.working_folder, Numbered(3, "Third"));
    // A classic fcntl lock vanishes when its process closes any descriptor of the file, so this
    // second probe, made after the transfers, is the one that would catch such a loss.
    EXPECT_FALSE(OtherProcessCanLock(dir_ / "BrdKeep.Dat"));
  }
  EXPECT_TRUE(OtherProcessCanLock(dir_ / "BrdKeep.Dat"));
}

TEST_F(ListingDbTest, ANestedLockNeitherBlocksNorReleasesEarly) {
  WriteRecords(1);
  {
    ListingFileLock outer(Env.working_folder);
    { ListingFileLock inner(Env.working_folder); }
    // The inner lock has already been destroyed here. Had its destructor released the file, the
    // child's probe would succeed although the outer lock is still in scope.
    EXPECT_FALSE(OtherProcessCanLock(dir_ / "BrdKeep.Dat"));
  }
  EXPECT_TRUE(OtherProcessCanLock(dir_ / "BrdKeep.Dat"));
}

TEST_F(ListingDbTest, LockingAMissingDatabaseEndsTheProgram) {
  EXPECT_EQ(2, EndingOf([] { ListingFileLock lock(Env.working_folder); }).code);
  WriteRecords(1);
  ListingFileLock lock(Env.working_folder);  // the failed one left nothing behind
  // If the failed attempt had left the process believing it held the lock, the new one would pass
  // for a nested lock and never reach the file, and the child could lock it.
  EXPECT_FALSE(OtherProcessCanLock(dir_ / "BrdKeep.Dat"));
}

// A write lock on BrdKeep.Dat held through a description of its own, as another node holds it.
class OtherNodesLock {
 public:
  explicit OtherNodesLock(const std::filesystem::path& path)
      : fd_(open(path.c_str(), O_RDWR | O_CLOEXEC)) {
    // The lock is tied to the open file description, not to the process, so it conflicts with a
    // ListingFileLock taken in this same test process. F_OFD_SETLK also requires l_pid to be 0,
    // which the empty initializer provides.
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    EXPECT_EQ(0, fcntl(fd_, F_OFD_SETLK, &lock)) << "the test could not take the lock";
  }
  ~OtherNodesLock() { Release(); }
  // Closing the descriptor is what gives up the lock. Setting fd_ to -1 lets the destructor call
  // this again after an early release without closing a number that has since been reused.
  void Release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// The lock wait shortened for one test, and put back after it.
class ShortLockWait {
 public:
  explicit ShortLockWait(const char* ms) { setenv("BOARDKEEP_TEST_LOCK_WAIT_MS", ms, 1); }
  // The variable is removed, not restored to an earlier value, so two of these objects must not
  // overlap.
  ~ShortLockWait() { unsetenv("BOARDKEEP_TEST_LOCK_WAIT_MS"); }
};

TEST_F(ListingDbTest, TheLockWaitIsFifteenSecondsAndTestsMayOnlyShortenIt) {
  EXPECT_EQ(std::chrono::milliseconds(15000), ListingLockWait());
  struct Case {
    const char* setting;
    int64_t ms;
  };
  // Only a plain number from 1 to 15000 is taken as given. Zero, a negative or larger number,
  // trailing characters and an empty setting all fall back to the full wait.
  for (Case c : {Case{"250", 250}, Case{"15000", 15000}, Case{"60000", 15000}, Case{"0", 15000},
                 Case{"-5", 15000}, Case{"12x", 15000}, Case{"", 15000}}) {
    SCOPED_TRACE(c.setting);
    ShortLockWait wait(c.setting);
    EXPECT_EQ(std::chrono::milliseconds(c.ms), ListingLockWait());
  }
}

TEST_F(ListingDbTest, ALockKeptPastTheWaitGivesTheSaveUpAndWritesNothing) {
  WriteRecords(2);
  const std::string before = ReadFileBytes(dir_ / "BrdKeep.Dat");
  // Three attempts below run into the held lock, so this keeps the test to about 0.6 seconds of
  // waiting instead of 45.
  ShortLockWait wait("200");
  OtherNodesLock other(dir_ / "BrdKeep.Dat");
  ListingRecord seen;
  // Reading works while the other node holds the write lock, so a caller can still look at
  // listings during another's save.
  ReadListing(Env.working_folder, 2, seen);
  seen.RecordNumber = 2;
  ListingRecord edited = seen;
  edited.BoardName = "Edited";
  EXPECT_EQ(CheckedWrite::kBusy, WriteListingIfUnchanged(Env.working_folder, edited, seen));
  EXPECT_FALSE(ListingFileLock(Env.working_folder, ListingFileLock::OnBusy::kGiveUp).Held());
  // Without kGiveUp a lock that stays busy ends the program, so callers that want to carry on must
  // ask for kGiveUp and check Held().
  const Ending ending = EndingOf([] { ListingFileLock lock(Env.working_folder); });
  EXPECT_EQ(33, ending.code);
  EXPECT_EQ("BrdKeep.Dat: lock error (33)\n", ending.report);
  EXPECT_EQ(before, ReadFileBytes(dir_ / "BrdKeep.Dat"));

  // Once the other node lets go, the same save goes through.
  other.Release();
  // seen is still valid for the comparison because the refused attempt wrote nothing.
  EXPECT_EQ(CheckedWrite::kWritten, WriteListingIfUnchanged(Env.working_folder, edited, seen));
  ListingFileLock lock(Env.working_folder, ListingFileLock::OnBusy::kGiveUp);
  EXPECT_TRUE(lock.Held());
  EXPECT_FALSE(OtherProcessCanLock(dir_ / "BrdKeep.Dat"));
}

TEST_F(ListingDbTest, ALockWhoseTakerEndsTheProgramLeavesNothingBehind) {
  WriteRecords(1);
  OtherNodesLock other(dir_ / "BrdKeep.Dat");
  // The lock is waited for on the file as it was opened; that file is then removed, so that the
  // taker finds it gone once the lock is granted, and ends the program with the lock taken.
  std::atomic<bool> waiting_ended = false;
  int code = 0;
  std::thread taker([&] {
    code = EndingOf([] { ListingFileLock lock(Env.working_folder); }).code;
    waiting_ended = true;
  });
  // The file may be removed only once the taker is seen waiting. Removed earlier, it would simply
  // be missing when the taker opens it, which also ends with 2 but tests nothing about a granted
  // lock. The callback stops the polling if the taker finishes early.
  const bool waited =
      WaitForLockWaiter((dir_ / "BrdKeep.Dat").string(), [&] { return !waiting_ended.load(); });
  std::filesystem::remove(dir_ / "BrdKeep.Dat");
  other.Release();
  // The join comes before the assertion because a failed ASSERT returns from the test, and
  // destroying a thread that is still joinable terminates the process. It also makes code readable
  // without a race.
  taker.join();
  ASSERT_TRUE(waited) << "the taker never waited for the lock";
  EXPECT_EQ(2, code) << "the file was gone once the lock was granted";

  // The next lock of the process is a real one, not taken for a nested one.
  WriteRecords(1);
  ListingFileLock lock(Env.working_folder);
  EXPECT_FALSE(OtherProcessCanLock(dir_ / "BrdKeep.Dat"));
}

}  // namespace
}  // namespace bk
