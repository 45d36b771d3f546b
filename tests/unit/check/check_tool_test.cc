// boardkeep-check's whole run in the test's process: the list read, the findings merged with
// what was stored and written, what it prints, and its exit codes.
#include "tools/check/check_tool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "door/data/listing_db.h"
#include "door/data/services_store.h"
#include "door/runtime/door_log.h"
#include "door/runtime/environment.h"
#include "tests/unit/check/loopback_server.h"
#include "tests/unit/door_test.h"

namespace bk {
namespace {

// Calls RunCheck in the process on the scratch folder dir_ and judges it by its exit code, its
// captured output, and the findings and log it leaves there. GiveServices stores a listing's
// addresses, loopback servers play the boards behind them, Run calls the tool, and
// ReadServiceChecks reads back what was stored. Tests that store services create the database
// first. Runs within one test share the folder, which is how a later run finds an earlier one's
// results.
class CheckToolTest : public DoorTest {
 protected:
  std::string Folder() const { return dir_.string(); }
  ListingRecord Listing(int16_t n) {
    ListingRecord record;
    ReadListing(Folder(), n, record);
    return record;
  }
  // The lock is released on return, before the tool runs. A failed ASSERT_TRUE leaves only this
  // helper, not the test that called it.
  void GiveServices(int16_t n, const ListingServices& services) {
    ListingFileLock lock(Folder());
    ASSERT_TRUE(WriteServices(Folder(), Listing(n), services));
  }
  // Runs the tool; its exit code, and what it printed on stdout.
  std::pair<int, std::string> Run(const std::vector<std::string>& args) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int code = RunCheck(args);
    // Both captures have to end in each call: gtest allows one per stream at a time, and the next
    // Run starts them again.
    last_stderr_ = testing::internal::GetCapturedStderr();
    return {code, testing::internal::GetCapturedStdout()};
  }
  std::string last_stderr_;
};

TEST_F(CheckToolTest, ARunStoresEachServicesFindingAndTheNextCarriesItsHistory) {
  EnsureListingDatabase(Folder());
  // Held by pointer so that the board can be taken down between two runs while the listing keeps
  // its port.
  auto board = std::make_unique<LoopbackServer>([](LoopbackServer& s, int fd) {
    LoopbackServer::SendAll(fd, "WWIV 5.7\r\nName: ");
    s.ReadUntilClosed(fd);
  });
  const int port = board->Port();
  ListingServices services;
  services.telnet_host = "127.0.0.1";
  services.telnet_port = port;
  services.web = "http://127.0.0.1:1/";  // nothing listens on port 1
  GiveServices(2, services);
  Env.log_target = kDefaultLogName;
  const std::vector<std::string> args = {"--folder", Folder(), "--timeout", "3", "--allow-private"};

  const auto [code, out] = Run(args);
  EXPECT_EQ(0, code) << last_stderr_;
  EXPECT_EQ("checked 2, up 1, down 1, skipped 0, changed fingerprints 0\n", out);
  std::vector<ServiceCheck> found = ReadServiceChecks(Folder(), Listing(2));
  ASSERT_EQ(2u, found.size());
  const ServiceAddress telnet{CheckedProtocol::kTelnet, "127.0.0.1", port};
  const ServiceCheck* first = FindCheck(found, telnet);
  ASSERT_NE(nullptr, first);
  EXPECT_TRUE(first->up);
  EXPECT_EQ("WWIV 5.7\r\nName: ", first->answer_screen);
  EXPECT_EQ("WWIV", first->software);
  EXPECT_EQ(first->checked_at, first->last_up);
  const ServiceCheck* web = FindCheck(found, {CheckedProtocol::kWeb, services.web, 0});
  ASSERT_NE(nullptr, web);
  EXPECT_FALSE(web->up);
  EXPECT_EQ("refused", web->reason);
  EXPECT_EQ(1, web->failure_streak);
  // Copied out now, because found is assigned anew after the next run and first must not be used
  // from then on.
  const int64_t up_at = first->checked_at;

  // The board is gone: down, its last time up kept, the outage begun.
  board.reset();
  const auto [again, out_again] = Run(args);
  EXPECT_EQ(0, again) << last_stderr_;
  EXPECT_EQ("checked 2, up 0, down 2, skipped 0, changed fingerprints 0\n", out_again);
  found = ReadServiceChecks(Folder(), Listing(2));
  const ServiceCheck* second = FindCheck(found, telnet);
  ASSERT_NE(nullptr, second);
  EXPECT_FALSE(second->up);
  EXPECT_EQ("refused", second->reason);
  EXPECT_EQ(1, second->failure_streak);
  EXPECT_EQ(up_at, second->last_up);
  // The web address failed in both runs, so its streak goes from 1 to 2, while the telnet streak
  // has only begun: the stored finding was read and built upon, not replaced.
  EXPECT_EQ(2, FindCheck(found, {CheckedProtocol::kWeb, services.web, 0})->failure_streak);

  // Without the setting every loopback service is skipped and its finding left as it was.
  const auto [skipping, out_skipped] = Run({"--folder", Folder()});
  EXPECT_EQ(0, skipping) << last_stderr_;
  EXPECT_EQ("checked 0, up 0, down 0, skipped 2, changed fingerprints 0\n", out_skipped);
  EXPECT_EQ(found, ReadServiceChecks(Folder(), Listing(2)));

  // Each run is one line of the door's log.
  int lines = 0;
  for (const std::string& body : LogBodies(dir_ / kDefaultLogName)) {
    if (body.find(" CHECK checked ") != std::string::npos) ++lines;
  }
  // Two runs that checked and one that skipped everything: a run with nothing to visit is logged
  // too.
  EXPECT_EQ(3, lines);
}

TEST_F(CheckToolTest, SettingsComeFromTheIniAndTheCommandLineOverridesThem) {
  EnsureListingDatabase(Folder());
  LoopbackServer board([](LoopbackServer& s, int fd) {
    LoopbackServer::SendAll(fd, "login: ");
    s.ReadUntilClosed(fd);
  });
  ListingServices services;
  services.telnet_host = "127.0.0.1";
  services.telnet_port = board.Port();
  GiveServices(1, services);
  // The temporary stream closes at the end of the statement, so the ini is written before the run.
  // Without its allow_private the loopback board would be skipped and the line would begin with
  // checked 0.
  std::ofstream(dir_ / "BoardKeep.ini") << "[check]\nallow_private = on\ntimeout = 2\n";
  const auto [code, out] = Run({"--folder", Folder(), "--parallel", "1"});
  EXPECT_EQ(0, code) << last_stderr_;
  EXPECT_EQ("checked 1, up 1, down 0, skipped 0, changed fingerprints 0\n", out);
  EXPECT_EQ(1, board.Connections());
}

// Two ways to fail: a folder that does not exist, and one without BrdKeep.Dat. The second must
// still be empty afterwards, so neither a database nor a log may be created in it.
TEST_F(CheckToolTest, ARunThatCannotWorkEndsWithOneAndMakesNothing) {
  const std::filesystem::path empty = dir_ / "empty";
  std::filesystem::create_directory(empty);
  EXPECT_EQ(1, Run({"--folder", (dir_ / "missing").string()}).first);
  EXPECT_NE("", last_stderr_);
  EXPECT_EQ(1, Run({"--folder", empty.string()}).first);
  EXPECT_NE(std::string::npos, last_stderr_.find("BrdKeep.Dat")) << last_stderr_;
  EXPECT_TRUE(std::filesystem::is_empty(empty));
}

// Rows cover a value out of range, one that is no number, a missing value, an unknown or repeated
// setting and a stray word. Parallel 0 and timeout 301 are refused, where 256 and 1, parsed below,
// are taken.
TEST_F(CheckToolTest, AWrongCommandLineGivesTheUsageAndTwo) {
  const std::vector<std::vector<std::string>> wrong = {
      {"--parallel", "0"},
      {"--parallel", "x"},
      {"--timeout", "301"},
      {"--timeout", "-1"},
      {"--folder"},
      {"--bogus"},
      {"--folder", "a", "--folder", "b"},
      {"extra"},
  };
  for (const std::vector<std::string>& args : wrong) {
    SCOPED_TRACE(testing::PrintToString(args));
    const auto [code, out] = Run(args);
    EXPECT_EQ(2, code);
    EXPECT_EQ("", out);
    EXPECT_NE(std::string::npos, last_stderr_.find("usage: boardkeep-check"));
  }
  // Usage that was asked for goes to stdout with exit code 0; after a wrong command line it goes
  // to stderr and stdout stays empty.
  const auto [help, usage] = Run({"--help"});
  EXPECT_EQ(0, help);
  EXPECT_NE(std::string::npos, usage.find("--allow-private"));
  std::string error;
  const std::optional<CheckOptions> parsed =
      ParseCheckArgs({"--parallel", "256", "--timeout", "1", "--allow-private"}, &error);
  ASSERT_TRUE(parsed.has_value()) << error;
  EXPECT_EQ(256, parsed->parallel);
  EXPECT_EQ(1, parsed->timeout);
  EXPECT_TRUE(parsed->allow_private);
  EXPECT_EQ(".", parsed->folder);
}

TEST(CheckToolLines, AChangedHostKeyNamesTheBoardAndBothKeys) {
  EXPECT_EQ("Castle BBS: ssh bbs.example.com:2222 host key changed: SHA256:old -> SHA256:new",
            ChangedKeyLine("Castle BBS", {CheckedProtocol::kSsh, "bbs.example.com", 2222},
                           "SHA256:old", "SHA256:new"));
  // The name is turned from code page 437 into UTF-8, 0x82 becoming an e with an acute accent, and
  // the escape byte becomes a question mark. An IPv6 host gets brackets, which keep its colons
  // apart from the one before the port.
  EXPECT_EQ("Caf\xc3\xa9?: ssh [2001:db8::1]:22 host key changed: SHA256:a -> SHA256:b",
            ChangedKeyLine("Caf\x82\x1b", {CheckedProtocol::kSsh, "2001:db8::1", 22}, "SHA256:a",
                           "SHA256:b"));
}

}  // namespace
}  // namespace bk
