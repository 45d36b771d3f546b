// BrdKeep.Svc: the services saved beside BrdKeep.Dat, tied to the listing they were saved with,
// and a store that is missing, damaged or out of reach never stopping the door.
#include "door/data/services_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "door/data/listing_record.h"
#include "door/data/service_checks.h"
#include "door/runtime/door_log.h"
#include "door/runtime/environment.h"
#include "tests/unit/door_test.h"

namespace bk {
namespace {

// Exercises the SQLite store that keeps a listing's services, and the checker's findings about
// them, outside the listing record. A row is found by record number and carries a tie computed
// from the listing; a row whose tie no longer fits reads as unknown, and a missing row as none.
// Saves pass the field checks first, and a save for another listing in the slot clears the old
// findings. The code under test keeps state between calls, so tests call ResetServicesStore before
// they damage, move or remove the file. MergeCheck works on plain values without the store.
ListingRecord Board(int16_t record, const std::string& name, const std::string& phone,
                    const std::string& info_by = "Joe Caller") {
  ListingRecord l;
  l.RecordNumber = record;
  l.BoardName = name;
  l.PhoneText = phone;
  l.InfoBy = info_by;
  l.SysopName = "Sam Sysop";
  l.Status = kStatusEntered;
  return l;
}

// Fills all but rlogin, and leaves the SSH port at its default of 22. The web and email texts are
// built from the host, so a valid host gives a record that passes ValidServices.
ListingServices Services(const std::string& host) {
  ListingServices s;
  s.telnet_host = host;
  s.telnet_port = 2323;
  s.ssh_host = host;
  s.web = "https://" + host + "/";
  s.email = "sysop@" + host;
  return s;
}

class ServicesStoreTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    Env.log_target = kDefaultLogName;
  }
  std::string Folder() const { return dir_.string(); }
  std::filesystem::path StoreFile() const { return dir_ / kServicesFileName; }
  // The log's lines about the store.
  std::vector<std::string> StoreLines() const {
    std::vector<std::string> lines;
    for (const std::string& body : LogBodies(dir_ / kDefaultLogName)) {
      if (body.find(" STORE ") != std::string::npos) lines.push_back(body);
    }
    return lines;
  }
  // Runs one SQL query on the store through a connection of its own; the first column of the
  // first row.
  std::string Query(const std::string& sql) const {
    // A separate connection sees only what has been committed, which is what lets the batch test
    // look from outside.
    sqlite3* db = nullptr;
    std::string value;
    EXPECT_EQ(SQLITE_OK, sqlite3_open(StoreFile().c_str(), &db));
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr)) << sql;
    // One step is enough for writes too: SQLite makes every change of an INSERT with RETURNING
    // before it hands out the first row. A NULL column gives a null pointer, which must not reach
    // the string, so it reads as empty text.
    if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0) != nullptr) {
      value = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return value;
  }
};

TEST_F(ServicesStoreTest, SavedServicesReadBackForTheirListingOnly) {
  const ListingRecord a = Board(3, "Alpha BBS", "(111) 222-3333");
  const ListingRecord b = Board(4, "Bravo BBS", "(111) 222-4444");
  // Reads of a store that is not there say "none" and make no file.
  EXPECT_EQ(ServicesKnown::kNone, ReadServices(Folder(), a).known);
  // A missing store counts as readable with no rows, unlike one that is there but damaged.
  EXPECT_TRUE(ReadAllServices(Folder()).readable);
  ForgetServices(Folder(), 3);
  // Nor does saving no services.
  EXPECT_TRUE(WriteServices(Folder(), a, ListingServices{}));
  EXPECT_FALSE(std::filesystem::exists(StoreFile()));

  ASSERT_TRUE(WriteServices(Folder(), a, Services("alpha.example.com")));
  EXPECT_TRUE(std::filesystem::is_regular_file(StoreFile()));
  const ServicesRead read = ReadServices(Folder(), a);
  EXPECT_EQ(ServicesKnown::kKnown, read.known);
  EXPECT_EQ(Services("alpha.example.com"), read.services);
  EXPECT_EQ(ServicesKnown::kNone, ReadServices(Folder(), b).known);

  // A second save replaces the first; empty services remove the row.
  ASSERT_TRUE(WriteServices(Folder(), a, Services("alpha2.example.com")));
  EXPECT_EQ(Services("alpha2.example.com"), ReadServices(Folder(), a).services);
  ASSERT_TRUE(WriteServices(Folder(), a, ListingServices{}));
  EXPECT_EQ((ServicesRead{ServicesKnown::kNone, {}}), ReadServices(Folder(), a));
  EXPECT_EQ("0", Query("SELECT count(*) FROM listing_service"));

  // Services that fail the checks are never stored, not even in part.
  ListingServices bad = Services("alpha.example.com");
  // The SSH host, web and email texts stay valid, so a save that checked field by field would
  // leave a partial row.
  bad.telnet_host = "alpha\x1b[2J.example.com";
  EXPECT_FALSE(WriteServices(Folder(), a, bad));
  EXPECT_EQ(ServicesKnown::kNone, ReadServices(Folder(), a).known);
  // A refused save is no trouble with the store, so nothing is logged.
  EXPECT_TRUE(StoreLines().empty());
}

// A batch holds its writes in one transaction: another connection sees none of them until the
// batch ends, then all of them; a write inside it that fails the checks takes nothing with it.
TEST_F(ServicesStoreTest, ABatchCommitsItsWritesTogetherWhenItEnds) {
  const ListingRecord a = Board(3, "Alpha BBS", "(111) 222-3333");
  const ListingRecord b = Board(4, "Bravo BBS", "(111) 222-4444");
  ListingServices bad = Services("bravo.example.com");
  bad.ssh_port = 0;
  {
    // The transaction lasts as long as this object, hence the name and the braces: an unnamed
    // temporary would end at its own semicolon and the writes would commit one by one.
    const ServicesBatch batch(Folder());
    ASSERT_TRUE(WriteServices(Folder(), a, Services("alpha.example.com")));
    EXPECT_FALSE(WriteServices(Folder(), b, bad));
    ASSERT_TRUE(WriteServices(Folder(), b, Services("bravo.example.com")));
    // The saves have returned true but are not yet visible here. The query can still be prepared,
    // so the table itself must exist outside the batch's transaction.
    EXPECT_EQ("0", Query("SELECT count(*) FROM listing_service"));
  }
  EXPECT_EQ("2", Query("SELECT count(*) FROM listing_service"));
  EXPECT_EQ(Services("alpha.example.com"), ReadServices(Folder(), a).services);
  EXPECT_EQ(Services("bravo.example.com"), ReadServices(Folder(), b).services);
  // After the batch each write is its own transaction again.
  ASSERT_TRUE(WriteServices(Folder(), a, ListingServices{}));
  EXPECT_EQ("1", Query("SELECT count(*) FROM listing_service"));
  EXPECT_TRUE(StoreLines().empty());
}

TEST_F(ServicesStoreTest, ARowShowsOnlyWhileTheListingIsTheOneItWasSavedWith) {
  const ListingRecord saved = Board(5, "Alpha BBS", "(111) 222-3333", "Ann Other");
  ASSERT_TRUE(WriteServices(Folder(), saved, Services("alpha.example.com")));
  struct Case {
    const char* what;
    void (*change)(ListingRecord&);
    ServicesKnown known;
  };
  // Board name, phone text and InfoBy make up the tie, while sysop, city and ad may change freely.
  // The last case joins to the same "Alpha BBS(111) 222-3333" as the original, so the tie has to
  // mark where one field ends and the next begins.
  const Case cases[] = {
      {"the same listing", [](ListingRecord&) {}, ServicesKnown::kKnown},
      {"its sysop and city edited",
       [](ListingRecord& l) {
         l.SysopName = "New";
         l.City = "X";
       },
       ServicesKnown::kKnown},
      {"its ad named", [](ListingRecord& l) { l.AdFile = "ALPHA.ZIP"; }, ServicesKnown::kKnown},
      {"another board's name", [](ListingRecord& l) { l.BoardName = "Bravo BBS"; },
       ServicesKnown::kUnknown},
      {"another number", [](ListingRecord& l) { l.PhoneText = "(111) 222-4444"; },
       ServicesKnown::kUnknown},
      {"entered by another caller", [](ListingRecord& l) { l.InfoBy = "Joe Caller"; },
       ServicesKnown::kUnknown},
      {"the slot deleted", [](ListingRecord& l) { l = Board(5, "", "", ""); },
       ServicesKnown::kUnknown},
      {"texts moved between fields",
       [](ListingRecord& l) {
         l.BoardName = "Alpha BBS(111)";
         l.PhoneText = " 222-3333";
       },
       ServicesKnown::kUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ListingRecord now = saved;
    c.change(now);
    const ServicesRead read = ReadServices(Folder(), now);
    EXPECT_EQ(c.known, read.known);
    if (c.known == ServicesKnown::kUnknown) {
      EXPECT_TRUE(read.services.Empty());
    }
    EXPECT_EQ(read, ReadAllServices(Folder()).For(now));
  }
  // The board that reuses the slot saves its own, and the old ones are gone for good.
  const ListingRecord reused = Board(5, "Bravo BBS", "(111) 222-4444");
  ASSERT_TRUE(WriteServices(Folder(), reused, Services("bravo.example.com")));
  EXPECT_EQ(Services("bravo.example.com"), ReadServices(Folder(), reused).services);
  // Record 5 still has a row, but with the new board's tie, so the old listing reads as unknown
  // and not as none.
  EXPECT_EQ(ServicesKnown::kUnknown, ReadServices(Folder(), saved).known);
}

TEST_F(ServicesStoreTest, ForgettingARecordTakesItsServicesAndCheckHistory) {
  const ListingRecord a = Board(2, "Alpha BBS", "(111) 222-3333");
  const ListingRecord b = Board(3, "Bravo BBS", "(111) 222-4444");
  ASSERT_TRUE(WriteServices(Folder(), a, Services("alpha.example.com")));
  ASSERT_TRUE(WriteServices(Folder(), b, Services("bravo.example.com")));
  // The checker's history of both.
  Query("INSERT INTO service_check (record, tie, protocol, up) VALUES (2, " +
        std::to_string(static_cast<int64_t>(ListingTie(a))) + ", 'telnet', 1), (3, " +
        std::to_string(static_cast<int64_t>(ListingTie(b))) + ", 'ssh', 0) RETURNING 1");
  ASSERT_EQ("2", Query("SELECT count(*) FROM service_check"));
  ForgetServices(Folder(), 2);
  EXPECT_EQ(ServicesKnown::kNone, ReadServices(Folder(), a).known);
  EXPECT_EQ(ServicesKnown::kKnown, ReadServices(Folder(), b).known);
  EXPECT_EQ("3", Query("SELECT group_concat(record) FROM service_check"));
  // Another board saved at record 3 takes the slot's history with the old services.
  ASSERT_TRUE(WriteServices(Folder(), Board(3, "Charlie", "(111) 222-5555"), Services("c.net")));
  // Bravo's SSH finding must not pass to Charlie, whose tie differs.
  EXPECT_EQ("0", Query("SELECT count(*) FROM service_check"));
}

TEST_F(ServicesStoreTest, SchemaHasItsVersionAndTheCheckersTable) {
  ASSERT_TRUE(WriteServices(Folder(), Board(1, "A", "1"), Services("a.example.com")));
  EXPECT_EQ("2", Query("PRAGMA user_version"));
  // WAL mode is recorded in the database file, so a fresh connection reports it.
  EXPECT_EQ("wal", Query("PRAGMA journal_mode"));
  EXPECT_EQ(
      "record,tie,protocol,checked_at,up,reason,connect_ms,answer_screen,software,"
      "ssh_fingerprint,failure_streak,last_up,host,port,down_since,fingerprint_changed",
      Query("SELECT group_concat(name) FROM pragma_table_info('service_check')"));
  // pk is 0 for a column outside the primary key, so this counts the key's columns: three.
  EXPECT_EQ("3", Query("SELECT count(*) FROM pragma_table_info('service_check') WHERE pk > 0"));
}

TEST_F(ServicesStoreTest, AStoreCopiedInCapitalsIsFoundAndUsed) {
  ASSERT_TRUE(WriteServices(Folder(), Board(1, "A", "1"), Services("a.example.com")));
  // SQLite looks for a -wal file by the database's name, so renaming a store still in use could
  // part it from its newest rows.
  ResetServicesStore();
  std::filesystem::rename(StoreFile(), dir_ / "BRDKEEP.SVC");
  EXPECT_EQ(ServicesKnown::kKnown, ReadServices(Folder(), Board(1, "A", "1")).known);
  ASSERT_TRUE(WriteServices(Folder(), Board(2, "B", "2"), Services("b.example.com")));
  EXPECT_FALSE(std::filesystem::exists(StoreFile()));
  EXPECT_EQ(2u, ReadAllServices(Folder()).rows.size());
}

TEST_F(ServicesStoreTest, ADamagedStoreReadsAsUnknownAndIsReportedOnce) {
  struct Case {
    const char* what;
    void (*make)(const std::filesystem::path&);
  };
  // The cut leaves 100 bytes, just SQLite's file header without the rest of the first page. The
  // FIFO matters because an ordinary open for reading waits until a writer comes, which would hang
  // the door.
  const Case cases[] = {
      {"garbage bytes",
       [](const std::filesystem::path& p) { WriteFileBytes(p, std::string(4096, '\x5a')); }},
      {"a store cut short",
       [](const std::filesystem::path& p) { WriteFileBytes(p, ReadFileBytes(p).substr(0, 100)); }},
      {"a FIFO",
       [](const std::filesystem::path& p) {
         std::filesystem::remove(p);
         ASSERT_EQ(0, mkfifo(p.c_str(), 0644));
       }},
      {"a folder",
       [](const std::filesystem::path& p) {
         std::filesystem::remove(p);
         std::filesystem::create_directory(p);
       }},
  };
  const ListingRecord a = Board(1, "Alpha BBS", "(111) 222-3333");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Run by hand so that each case has its own folder and log; without it the single log line
    // expected below would add up over the cases.
    TearDown();
    SetUp();
    ASSERT_TRUE(WriteServices(Folder(), a, Services("alpha.example.com")));
    ResetServicesStore();  // a node started after the damage
    c.make(StoreFile());
    // Three rounds of six calls make 18 failures, yet one log line is expected.
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(ServicesKnown::kUnknown, ReadServices(Folder(), a).known);
      EXPECT_FALSE(ReadAllServices(Folder()).readable);
      // An unreadable store answers unknown for a listing, where a readable one without its row
      // answers none.
      EXPECT_EQ(ServicesKnown::kUnknown, ReadAllServices(Folder()).For(a).known);
      EXPECT_FALSE(ReadServicesWithHost(Folder(), "ALPHA").readable);
      EXPECT_FALSE(WriteServices(Folder(), a, Services("alpha.example.com")));
      ForgetServices(Folder(), 1);
    }
    const std::vector<std::string> lines = StoreLines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].find("BrdKeep.Svc: "));
    EXPECT_NE(std::string::npos, lines[0].find("shown as unknown"));
  }
}

// In a forked child without the rights to the folder (root's are dropped), as on a read-only
// share.
TEST_F(ServicesStoreTest, AFolderWithoutWriteRightsNeverStopsTheDoor) {
  const ListingRecord a = Board(1, "Alpha BBS", "(111) 222-3333");
  std::filesystem::create_directory(dir_ / "kept");
  std::filesystem::create_directory(dir_ / "empty");
  const std::string kept = (dir_ / "kept").string();
  const std::string empty = (dir_ / "empty").string();
  ASSERT_TRUE(WriteServices(kept, a, Services("alpha.example.com")));
  ResetServicesStore();
  chmod(kept.c_str(), 0555);
  chmod(empty.c_str(), 0555);
  // The child may run as another user, who must be able to pass through this folder to reach the
  // two inside and the log.
  chmod(dir_.c_str(), 0777);
  Env.log_target = (dir_ / "child.log").string();
  WriteFileBytes(dir_ / "child.log", "");
  chmod((dir_ / "child.log").c_str(), 0666);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Root ignores permission bits, so the rights have to go for the test to mean anything. The
    // group goes first, since after setuid the process may no longer change it. Exit code 30
    // stands apart from the failure count, which cannot pass 5.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(30);
    int failures = 0;
    // A new store cannot be made: nothing is written, no file appears.
    failures += WriteServices(empty, a, Services("alpha.example.com")) ? 1 : 0;
    failures += std::filesystem::exists(empty + "/" + kServicesFileName) ? 1 : 0;
    failures += ReadServices(empty, a).known == ServicesKnown::kNone ? 0 : 1;
    // The store that is there cannot be written either; a read gives what it can.
    failures += WriteServices(kept, a, Services("other.example.com")) ? 1 : 0;
    // Known and unknown are both accepted: a store in WAL mode may need to create a -shm file
    // beside it, which this folder forbids. None would be wrong, as the row exists.
    const ServicesKnown known = ReadServices(kept, a).known;
    failures += known == ServicesKnown::kNone ? 1 : 0;
    if (known == ServicesKnown::kKnown &&
        ReadServices(kept, a).services.telnet_host != "alpha.example.com") {
      ++failures;
    }
    // Leaves without running the test framework's cleanup a second time; the parent gets the count
    // as the exit status, since an EXPECT failing in the child would be lost to it.
    _exit(failures);
  }
  int status = 0;
  ASSERT_EQ(pid, waitpid(pid, &status, 0));
  // The rights come back before the child's result is checked, because a failed ASSERT returns at
  // once and would leave folders that cannot be emptied.
  chmod(kept.c_str(), 0755);
  chmod(empty.c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
  const std::string log = ReadFileBytes(dir_ / "child.log");
  // Saves failed in both folders, but the process reports store trouble a single time.
  EXPECT_EQ(1, std::count(log.begin(), log.end(), '\n')) << log;
  EXPECT_NE(std::string::npos, log.find(" STORE BrdKeep.Svc: ")) << log;
  EXPECT_EQ(Services("alpha.example.com"), ReadServices(kept, a).services);
}

TEST_F(ServicesStoreTest, TheBulkReadAgreesWithEachListingsOwnRead) {
  std::vector<ListingRecord> listings;
  for (int16_t n = 1; n <= 60; ++n) {
    listings.push_back(Board(n, "Board " + std::to_string(n), "(100) 200-" + std::to_string(n)));
    if (n % 3 == 0) {
      ASSERT_TRUE(
          WriteServices(Folder(), listings.back(), Services("b" + std::to_string(n) + ".net")));
    }
  }
  // Slot 9 reused by another board since; slot 12 deleted.
  listings[8].BoardName = "Reused";
  // Index 11 is record 12, as indexes run one behind record numbers. Like record 9 it is a
  // multiple of three, so its row stays in the store.
  listings[11] = Board(12, "", "", "");
  const AllServices all = ReadAllServices(Folder());
  ASSERT_TRUE(all.readable);
  // Every third of 60 listings was saved, which makes 20 rows; the bulk read returns stale rows
  // too and leaves the judging to For.
  EXPECT_EQ(20u, all.rows.size());
  int known = 0;
  for (const ListingRecord& l : listings) {
    SCOPED_TRACE(l.RecordNumber);
    const ServicesRead one = ReadServices(Folder(), l);
    EXPECT_EQ(one, all.For(l));
    known += one.known == ServicesKnown::kKnown ? 1 : 0;
  }
  EXPECT_EQ(18, known);
  EXPECT_EQ(ServicesKnown::kUnknown, all.For(listings[8]).known);
  EXPECT_EQ(ServicesKnown::kNone, all.For(listings[9]).known);
}

// The checker's findings.

ServiceCheck Found(CheckedProtocol protocol, const std::string& host, int port, int64_t at, bool up,
                   const std::string& fingerprint = "") {
  // Gives a raw finding: the streak, last_up, down_since and fingerprint_changed keep their
  // defaults, since MergeCheck works them out from the finding before.
  ServiceCheck c;
  c.address = {protocol, host, port};
  c.checked_at = at;
  c.up = up;
  c.reason = up ? "" : "refused";
  c.connect_ms = up ? 12 : -1;
  c.ssh_fingerprint = fingerprint;
  return c;
}

TEST(ServiceCheckMerge, CarriesStreaksOutagesAndHostKeys) {
  const ServiceAddress ssh{CheckedProtocol::kSsh, "a.example.com", 22};
  // Never checked, then down twice, then up, then a new key, then down without a key.
  ServiceCheck first = MergeCheck(std::nullopt, Found(ssh.protocol, ssh.host, 22, 100, false));
  EXPECT_EQ(1, first.failure_streak);
  EXPECT_EQ(100, first.down_since);
  EXPECT_EQ(0, first.last_up);
  // The streak goes from 1 to 2, while down_since keeps 100, the time of the first failure in the
  // outage.
  const ServiceCheck second = MergeCheck(first, Found(ssh.protocol, ssh.host, 22, 200, false));
  EXPECT_EQ(2, second.failure_streak);
  EXPECT_EQ(100, second.down_since);
  const ServiceCheck up =
      MergeCheck(second, Found(ssh.protocol, ssh.host, 22, 300, true, "SHA256:a"));
  EXPECT_EQ(0, up.failure_streak);
  EXPECT_EQ(300, up.last_up);
  EXPECT_EQ(0, up.down_since);
  EXPECT_FALSE(up.fingerprint_changed);
  const ServiceCheck rekeyed =
      MergeCheck(up, Found(ssh.protocol, ssh.host, 22, 400, true, "SHA256:b"));
  EXPECT_TRUE(rekeyed.fingerprint_changed);
  // A failed check brings no key, so the last one seen is kept for comparison with the next
  // success; last_up likewise stays at 400.
  const ServiceCheck down = MergeCheck(rekeyed, Found(ssh.protocol, ssh.host, 22, 500, false));
  EXPECT_EQ("SHA256:b", down.ssh_fingerprint);
  EXPECT_EQ(400, down.last_up);
  EXPECT_EQ(500, down.down_since);
  // Another address starts afresh: no streak, no outage, no key to compare with.
  const ServiceCheck moved =
      MergeCheck(down, Found(ssh.protocol, "b.example.com", 22, 600, true, "SHA256:c"));
  EXPECT_FALSE(moved.fingerprint_changed);
  // The host is the same but the port is 2222 and not 22, which is enough to make it another
  // address: the streak starts again at 1, and last_up is 0 and not 400.
  const ServiceCheck moved_down = MergeCheck(down, Found(ssh.protocol, ssh.host, 2222, 600, false));
  EXPECT_EQ(1, moved_down.failure_streak);
  EXPECT_EQ(0, moved_down.last_up);
}

TEST_F(ServicesStoreTest, FindingsAreKeptForTheListingAndAddressTheyWereMadeFor) {
  const ListingRecord a = Board(3, "Alpha BBS", "(111) 222-3333");
  const ListingRecord b = Board(4, "Bravo BBS", "(111) 222-4444");
  ASSERT_TRUE(WriteServices(Folder(), a, Services("a.net")));
  ASSERT_TRUE(WriteServices(Folder(), b, Services("b.net")));
  ServiceCheck telnet = Found(CheckedProtocol::kTelnet, "a.net", 2323, 1000, true);
  // The 13 bytes include a NUL and a byte that is not valid UTF-8 on its own, so the column has to
  // keep raw bytes with their length.
  telnet.answer_screen = std::string("\x1b[2J\0Welcome\xff", 13);
  telnet.software = "Mystic";
  const ServiceCheck web = Found(CheckedProtocol::kWeb, "https://a.net/", 0, 1000, false);
  // The call succeeds although two of its four findings do not fit: the saved SSH port is 22, not
  // 2222, and Bravo's record comes with Alpha's tie. Those are dropped without a failure.
  ASSERT_TRUE(WriteServiceChecks(
      Folder(), {{3, ListingTie(a), telnet},
                 {3, ListingTie(a), web},
                 // Not what the listing names now: another port, another board's tie.
                 {3, ListingTie(a), Found(CheckedProtocol::kSsh, "a.net", 2222, 1000, true)},
                 {4, ListingTie(a), Found(CheckedProtocol::kTelnet, "b.net", 2323, 1000, true)}}));
  const std::vector<ServiceCheck> read = ReadServiceChecks(Folder(), a);
  ASSERT_EQ(2u, read.size());
  // The host is matched without regard to letter case, but the port must be equal, as 23 for 2323
  // shows below.
  const ServiceCheck* found = FindCheck(read, {CheckedProtocol::kTelnet, "A.NET", 2323});
  ASSERT_NE(nullptr, found);
  EXPECT_EQ(telnet, *found);
  EXPECT_EQ(nullptr, FindCheck(read, {CheckedProtocol::kTelnet, "a.net", 23}));
  EXPECT_TRUE(ReadServiceChecks(Folder(), b).empty());
  // The bulk read agrees, also without the answer screens, and a listing saved over the slot
  // leaves none behind.
  EXPECT_EQ(read, ReadAllServiceChecks(Folder()).For(a));
  std::vector<ServiceCheck> without =
      ReadAllServiceChecks(Folder(), AnswerScreens::kLeftOut).For(a);
  ASSERT_EQ(2u, without.size());
  const ServiceCheck* bare = FindCheck(without, telnet.address);
  ASSERT_NE(nullptr, bare);
  EXPECT_EQ("", bare->answer_screen);
  ServiceCheck screenless = telnet;
  screenless.answer_screen.clear();
  EXPECT_EQ(screenless, *bare);
  ASSERT_TRUE(WriteServices(Folder(), Board(3, "Charlie", "(111) 222-5555"), Services("a.net")));
  // Charlie has the same host and port as Alpha had, so only the tie keeps the findings apart.
  EXPECT_TRUE(ReadServiceChecks(Folder(), Board(3, "Charlie", "(111) 222-5555")).empty());
  EXPECT_TRUE(ReadAllServiceChecks(Folder()).rows.empty());
}

TEST_F(ServicesStoreTest, AStoreOfTheFirstVersionGainsTheCheckersColumns) {
  const ListingRecord a = Board(1, "Alpha BBS", "(111) 222-3333");
  ASSERT_TRUE(WriteServices(Folder(), a, Services("a.net")));
  // Ends the current use of the store, so the next read meets version 1 as a fresh start would and
  // has to upgrade it.
  ResetServicesStore();
  // Back to what the first version made.
  for (const char* column : {"host", "port", "down_since", "fingerprint_changed"}) {
    Query(std::string("ALTER TABLE service_check DROP COLUMN ") + column);
  }
  Query("PRAGMA user_version = 1");
  ASSERT_EQ("1", Query("PRAGMA user_version"));
  // A read is enough to bring the schema up to version 2; no save is needed first.
  EXPECT_EQ(ServicesKnown::kKnown, ReadServices(Folder(), a).known);
  EXPECT_EQ("2", Query("PRAGMA user_version"));
  ASSERT_TRUE(WriteServiceChecks(
      Folder(), {{1, ListingTie(a), Found(CheckedProtocol::kTelnet, "a.net", 2323, 5, true)}}));
  EXPECT_EQ(1u, ReadServiceChecks(Folder(), a).size());
  EXPECT_TRUE(StoreLines().empty());
}

// The address search's read: the rows of the bulk read with a telnet, SSH or rlogin host that
// contains the entry, letters a to z of the host compared upper-cased, and nothing else.
TEST_F(ServicesStoreTest, TheHostReadTakesTheBulkReadsRowsWithSuchAHost) {
  const auto save = [this](int16_t n, const ListingServices& s) {
    ASSERT_TRUE(WriteServices(Folder(), Board(n, "Board " + std::to_string(n), "1"), s));
  };
  ListingServices telnet;
  telnet.telnet_host = "Alpha.Example.COM";
  ListingServices ssh;
  ssh.ssh_host = "bravo.example.org";
  ListingServices rlogin;
  rlogin.rlogin_host = "[2001:db8::7]";
  ListingServices contacts_only;
  contacts_only.web = "https://alpha.example.com/";
  contacts_only.email = "sysop@bravo.example.org";
  save(2, telnet);
  save(5, ssh);
  save(7, rlogin);
  save(9, contacts_only);
  // Both the telnet and the SSH host match here, and the row must still come back once.
  save(11, Services("charlie.example.net"));
  // Rows no save of the door writes: a host kept as a blob, one past the longest valid host, and
  // one whose port fails the checks; each is a row to judge, and For judges it.
  const std::string long_host = std::string(300, 'x') + ".alpha";
  // Written directly, as WriteServices would refuse the long host: 306 characters against a limit
  // of 253.
  Query(
      "INSERT INTO listing_service (record, tie, telnet_host, ssh_host, saved_at) VALUES "
      "(13, 1, CAST('delta.example.com' AS BLOB), '', 0), (14, 1, '" +
      long_host + "', '', 0), (15, 1, 'echo.example.com', '', 0)");
  Query("UPDATE listing_service SET telnet_port = 0 WHERE record = 15");
  struct Case {
    std::string entry;  // upper-cased, as the search gives it
    std::vector<int16_t> records;
  };
  // "ALPHA" finds record 2 by its telnet host and record 14 by the end of its long one, but not
  // record 9, which has the word only in its web address. Records are expected in rising order.
  const Case cases[] = {
      {"EXAMPLE", {2, 5, 11, 13, 15}},
      {"ALPHA.EXAMPLE.COM", {2}},
      {"ALPHA", {2, 14}},
      {"2001:DB8::", {7}},
      {"SYSOP@", {}},
      {"HTTPS", {}},
      {"EXAMPLE.ORG", {5}},
      {"QQQ", {}},
      {"XXXX", {14}},
  };
  const AllServices all = ReadAllServices(Folder());
  ASSERT_TRUE(all.readable);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    const AllServices found = ReadServicesWithHost(Folder(), c.entry);
    EXPECT_TRUE(found.readable);
    std::vector<int16_t> records;
    for (const StoredServices& row : found.rows) {
      records.push_back(row.record);
      // The row as the bulk read has it, judged alike.
      const auto same =
          std::find_if(all.rows.begin(), all.rows.end(),
                       [&](const StoredServices& r) { return r.record == row.record; });
      ASSERT_NE(all.rows.end(), same);
      EXPECT_EQ(same->tie, row.tie);
      EXPECT_EQ(same->services, row.services);
      const ListingRecord listing = Board(row.record, "Board " + std::to_string(row.record), "1");
      EXPECT_EQ(all.For(listing), found.For(listing));
    }
    EXPECT_EQ(c.records, records);
  }
  EXPECT_EQ(ServicesKnown::kKnown,
            ReadServicesWithHost(Folder(), "EXAMPLE").For(Board(2, "Board 2", "1")).known);
  // Record 15 has a matching host, but its tie of 1 was not made from this listing, and its port 0
  // fails the checks, so For hides it.
  EXPECT_EQ(ServicesKnown::kUnknown,
            ReadServicesWithHost(Folder(), "ECHO").For(Board(15, "Board 15", "1")).known);
  // A missing store has no rows, and can say so.
  ResetServicesStore();
  std::filesystem::remove(StoreFile());
  const AllServices none = ReadServicesWithHost(Folder(), "EXAMPLE");
  EXPECT_TRUE(none.readable);
  EXPECT_TRUE(none.rows.empty());
}

}  // namespace
}  // namespace bk
