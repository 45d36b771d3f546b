// Another node writing BrdKeep.Dat while this caller waits at a prompt: the edit, the deletion
// and the add re-check the file under the lock when they write, and a listing the caller did not
// see is never overwritten, deleted or duplicated. The other node's writes are made by the test
// at the moment the door waits for the caller's answer, so each interleaving is exact.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "door/data/color_scheme.h"
#include "door/data/listing_db.h"
#include "door/listings/add_listing.h"
#include "door/listings/edit_delete.h"
#include "door/runtime/call_state.h"
#include "door/runtime/door_log.h"
#include "door/runtime/environment.h"
#include "tests/unit/door_test.h"
#include "tests/unit/listings/entry_form_fixture.h"

namespace bk::form_test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kChanged = "This listing was changed on another node; nothing was saved.";

class NodesTest : public ListingFileTest {
 protected:
  void SetUp() override {
    ListingFileTest::SetUp();
    GoRemote();
    Call.AnsiEnabled = false;
  }

  static ListingRecord Live(int n, const std::string& owner) {
    ListingRecord l = Listing("Board " + std::to_string(n), owner);
    l.LastFour = std::to_string(1000 + n);
    l.PhoneText = "(813) 555-" + l.LastFour;
    return l;
  }

  // Runs body with `keys`; when the door then waits at `prompt` with no key left, `other` runs
  // (the other node's write) and `answer` is typed. The exit code (-1 when body returned).
  int RunInterleaved(const std::string& keys, const char* prompt,
                     const std::function<void()>& other, const std::string& answer,
                     const std::function<void()>& body) {
    bool done = false;
    clock_.on_wait = [&, prompt] {
      if (done || line_->sent.find(prompt) == std::string::npos) return;
      done = true;
      other();
      line_->Feed(answer);
    };
    const int code = RunWithKeys(keys, body);
    clock_.on_wait = nullptr;
    EXPECT_TRUE(done) << "the door never waited at " << prompt;
    return code;
  }

  // Another node's write of record n.
  static void WriteRecord(int n, ListingRecord l) {
    l.RecordNumber = static_cast<int16_t>(n);
    WriteListing(Env.working_folder, l);
  }
  static void DeleteRecord(int n) {
    ListingRecord l;
    ReadListing(Env.working_folder, static_cast<int16_t>(n), l);
    BlankListing(l);
    WriteListing(Env.working_folder, l);
  }
};

// What the other node does to record 5 (Joe's "Board 5") while Joe is at the form or the
// deletion question.
struct OtherNodeCase {
  const char* name;
  std::function<void()> act;
};

std::vector<OtherNodeCase> OtherNodeCases() {
  return {
      {"edited it",
       [] {
         ListingRecord l;
         ReadListing(Env.working_folder, 5, l);
         l.City = "Changed elsewhere";
         WriteListing(Env.working_folder, l);
       }},
      {"deleted it",
       [] {
         ListingRecord l;
         ReadListing(Env.working_folder, 5, l);
         BlankListing(l);
         WriteListing(Env.working_folder, l);
       }},
      {"deleted it and a new listing took the slot",
       [] {
         ListingRecord l;
         ReadListing(Env.working_folder, 5, l);
         BlankListing(l);
         WriteListing(Env.working_folder, l);
         ListingRecord added = Listing("Someone else's board", "Ann Other");
         added.RecordNumber = 5;
         WriteListing(Env.working_folder, added);
       }},
  };
}

TEST_F(NodesTest, AnEditSavesOnlyOverTheListingAsTheCallerChoseIt) {
  for (const OtherNodeCase& c : OtherNodeCases()) {
    SCOPED_TRACE(c.name);
    WriteDatabase({Live(1, "Ann Other"), Live(2, "Ann Other"), Live(3, "Ann Other"),
                   Live(4, "Ann Other"), Live(5, "Joe Caller"), Live(6, "Ann Other")});
    std::string after_other;
    TakeSent();
    ASSERT_EQ(-1, RunInterleaved(
                      "board 5\rYAMine now\rX", "Save Listing ",
                      [&] {
                        c.act();
                        after_other = FileBytes();
                      },
                      "Y", [] { EditListing(); }));
    EXPECT_EQ(after_other, FileBytes()) << "the save wrote over another node's write";
    EXPECT_EQ(1, Count(TakeSent(), kChanged));
  }
  // Nothing changed meanwhile: the save goes ahead, without the notice.
  WriteDatabase({Live(1, "Ann Other"), Live(2, "Ann Other"), Live(3, "Ann Other"),
                 Live(4, "Ann Other"), Live(5, "Joe Caller")});
  TakeSent();
  ASSERT_EQ(-1, RunInterleaved(
                    "board 5\rYAMine now\rX", "Save Listing ", [] {}, "Y", [] { EditListing(); }));
  EXPECT_EQ("Mine now", Record(5).Text(L::kBoardName));
  EXPECT_EQ(0, Count(TakeSent(), kChanged));
}

TEST_F(NodesTest, ADeletionRemovesOnlyTheListingAsTheCallerChoseIt) {
  for (const OtherNodeCase& c : OtherNodeCases()) {
    SCOPED_TRACE(c.name);
    WriteDatabase({Live(1, "Ann Other"), Live(2, "Ann Other"), Live(3, "Ann Other"),
                   Live(4, "Ann Other"), Live(5, "Joe Caller"), Live(6, "Ann Other")});
    std::string after_other;
    TakeSent();
    ASSERT_EQ(-1, RunInterleaved(
                      "board 5\r", "Delete this Entry ",
                      [&] {
                        c.act();
                        after_other = FileBytes();
                      },
                      "Y", [] { DeleteListing(); }));
    EXPECT_EQ(after_other, FileBytes()) << "the deletion undid or removed another node's write";
    const std::string sent = TakeSent();
    EXPECT_EQ(1, Count(sent, kChanged));
    EXPECT_EQ(0, Count(sent, "Entry Deleted!"));
  }
}

TEST_F(NodesTest, AnAdUploadInTheFormWaitsForNoListingChangedMeanwhile) {
  fs::create_directories(dir_ / "ADS");
  WriteDatabase({Live(1, "Ann Other"), Live(2, "Ann Other"), Live(3, "Ann Other"),
                 Live(4, "Ann Other"), Live(5, "Joe Caller")});
  std::string after_other;
  TakeSent();
  // N replaces the ad; another node edits the listing before the caller is sure.
  ASSERT_EQ(-1, RunInterleaved(
                    "board 5\rYN", "Are you SURE ",
                    [&] {
                      ListingRecord l;
                      ReadListing(Env.working_folder, 5, l);
                      l.City = "Changed elsewhere";
                      WriteListing(Env.working_folder, l);
                      after_other = FileBytes();
                    },
                    "YXY", [] { EditListing(); }));
  EXPECT_TRUE(programs_.calls.empty()) << "the upload ran over a changed listing";
  EXPECT_EQ(after_other, FileBytes());
  EXPECT_EQ(2, Count(TakeSent(), kChanged)) << "at the upload and at the save";
}

TEST_F(NodesTest, AnEditOfAListingCutOffTheFileWritesNothing) {
  WriteDatabase({Live(1, "Ann Other"), Live(2, "Ann Other"), Live(3, "Ann Other"),
                 Live(4, "Ann Other"), Live(5, "Joe Caller")});
  ASSERT_EQ(-1, RunInterleaved(
                    "board 5\rYAMine now\rX", "Save Listing ",
                    [] {
                      ListingFileLock lock(Env.working_folder);
                      CutListingsBackTo(Env.working_folder, 4);
                    },
                    "Y", [] { EditListing(); }));
  EXPECT_EQ(4u * L::kRecordSize, FileBytes().size());
  EXPECT_EQ(1, Count(TakeSent(), kChanged));
}

TEST_F(NodesTest, TwoAddsOfOneNumberCannotBothSave) {
  struct AddCase {
    const char* name;
    std::string ad;  // the upload's keys: with an ad, the add holds a claimed slot at the save
  };
  for (const AddCase& c : {AddCase{"without an ad", "N"}, AddCase{"with an ad", "YAmine.zip\r"}}) {
    SCOPED_TRACE(c.name);
    fs::create_directories(dir_ / "ADS");
    WriteDatabase({Live(1, "Ann Other"), Live(2, "Ann Other"), Live(3, "Ann Other")});
    AddAnswers a;
    a.ad = c.ad;
    std::string after_other;
    TakeSent();
    // While this caller reviews the form, another node saves (503) 555-0199 as record 4 or 5.
    ASSERT_EQ(-1, RunInterleaved(
                      NumberKeys("503", "555", "0199") + a.Keys() + "X", "Save Listing ",
                      [&] {
                        CountListings(Env.working_folder);
                        ListingRecord other = Listing("The other node's", "Ann Other");
                        other.AreaCode = "503";
                        other.LastFour = "0199";
                        other.PhoneText = "(503) 555-0199";
                        WriteRecord(ListingCount + 1, other);
                        after_other = FileBytes();
                      },
                      "YN", [] { AddListing(); }));
    const std::string sent = TakeSent();
    EXPECT_EQ(1, Count(sent, "Duplicate phone number found!"));
    // The claimed slot went back: only the other node's listing holds the number.
    CountListings(Env.working_folder);
    int holders = 0;
    for (int n = 1; n <= ListingCount; ++n) {
      if (Record(n).Text(L::kPhoneText) == "(503) 555-0199") ++holders;
      if (Record(n).Int16(L::kStatus) != kStatusDeleted) {
        EXPECT_NE("Joe Caller", Record(n).Text(L::kInfoBy)) << n;
      }
    }
    EXPECT_EQ(1, holders);
    if (c.ad == "N") {
      EXPECT_EQ(after_other, FileBytes());
    }
  }
}

TEST_F(NodesTest, ANumberChangedInTheFormToADuplicateIsRefusedAtTheSave) {
  WriteDatabase({Live(1, "Ann Other"), Live(2, "Ann Other"), Live(3, "Ann Other")});
  const std::string before = FileBytes();
  AddAnswers a;
  // The form's B gives the listing record 2's number after the add's own test passed.
  ASSERT_EQ(-1, RunWithKeys(NumberKeys("503", "555", "0199") + a.Keys() + "B813\r555\r1002\rXYN",
                            [] { AddListing(); }));
  EXPECT_EQ(before, FileBytes());
  EXPECT_EQ(1, Count(TakeSent(), "Duplicate phone number found!"));
}

TEST_F(NodesTest, ARefusedSaveIsLoggedByRecordAndReasonNeverByWhatWasTyped) {
  Env.log_target = kDefaultLogName;
  const auto edit_elsewhere = [] {
    ListingRecord l;
    ReadListing(Env.working_folder, 5, l);
    l.City = "Changed elsewhere";
    WriteListing(Env.working_folder, l);
  };
  const std::string changed = std::string(" refused: ") + kChanged;
  struct RefusalCase {
    const char* name;
    std::function<void()> run;
    std::string logged;
  };
  const RefusalCase cases[] = {
      {"an edit",
       [&] {
         RunInterleaved("board 5\rYAMine now\rX", "Save Listing ", edit_elsewhere, "Y",
                        [] { EditListing(); });
       },
       "node - REFUSED edit of record 5" + changed},
      {"a deletion",
       [&] {
         RunInterleaved("board 5\r", "Delete this Entry ", edit_elsewhere, "Y",
                        [] { DeleteListing(); });
       },
       "node - REFUSED deletion of record 5" + changed},
      {"an add whose number another listing holds at the save",
       [&] {
         AddAnswers a;
         RunWithKeys(NumberKeys("503", "555", "0199") + a.Keys() + "B813\r555\r1002\rXYN",
                     [] { AddListing(); });
       },
       "node - REFUSED add refused: its number is already listed in record 2; nothing was saved"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir_ / kDefaultLogName);
    WriteDatabase({Live(1, "Ann Other"), Live(2, "Ann Other"), Live(3, "Ann Other"),
                   Live(4, "Ann Other"), Live(5, "Joe Caller")});
    c.run();
    const std::vector<std::string> logged = LogBodies(dir_ / kDefaultLogName);
    EXPECT_EQ(std::vector<std::string>{c.logged}, logged);
    for (const char* typed : {"Mine now", "0199", "1002", "New Board", "Salem", "Comment"}) {
      for (const std::string& line : logged) EXPECT_EQ(std::string::npos, line.find(typed));
    }
  }
}

// The add's rule holds for an edit too: a number changed with B to one another listing has is
// refused with the duplicate notice, at the save and ahead of an ad upload (which would write it),
// and nothing is written; a listing keeping its own number, or given a free one, is saved.
TEST_F(NodesTest, AnEditRefusesANumberAnotherListingHas) {
  fs::create_directories(dir_ / "ADS");
  struct Case {
    const char* name;
    std::string form_keys;  // after the edit's choice of Board 5
    int notices;            // duplicate notices shown
    const char* board;      // record 5 afterwards
    const char* phone;
  };
  const Case cases[] = {
      {"taken, at the save", "ANew name\rB813\r555\r1002\rXYN", 1, "Board 5", "(813) 555-1005"},
      {"taken, the other listing shown", "B813\r555\r1002\rXYY ", 1, "Board 5", "(813) 555-1005"},
      {"taken, ahead of an upload and at the save", "B813\r555\r1002\rNYNXYN", 2, "Board 5",
       "(813) 555-1005"},
      {"its own number typed again", "ANew name\rB813\r555\r1005\rXY", 0, "New name",
       "(813) 555-1005"},
      {"a free number", "B813\r555\r1099\rXY", 0, "Board 5", "(813) 555-1099"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteDatabase({Live(1, "Ann Other"), Live(2, "Ann Other"), Live(3, "Ann Other"),
                   Live(4, "Ann Other"), Live(5, "Joe Caller"), Live(6, "Ann Other")});
    const std::string before = FileBytes();
    TakeSent();
    CardsShown = 0;
    ASSERT_EQ(-1, RunWithKeys("board 5\rY" + c.form_keys, [] { EditListing(); }));
    EXPECT_EQ(c.notices, Count(TakeSent(), "Duplicate phone number found!"));
    EXPECT_EQ(c.board, Record(5).Text(L::kBoardName));
    EXPECT_EQ(c.phone, Record(5).Text(L::kPhoneText));
    if (c.notices != 0) {
      EXPECT_EQ(before, FileBytes());
    }
    EXPECT_TRUE(programs_.calls.empty()) << "an upload ran";
  }
  // The number was free when typed and another node took it before the save.
  WriteDatabase({Live(1, "Ann Other"), Live(2, "Ann Other"), Live(3, "Ann Other"),
                 Live(4, "Ann Other"), Live(5, "Joe Caller")});
  std::string after_other;
  TakeSent();
  ASSERT_EQ(-1, RunInterleaved(
                    "board 5\rYB813\r555\r1099\rX", "Save Listing ",
                    [&] {
                      WriteRecord(6, Live(99, "Ann Other"));
                      after_other = FileBytes();
                    },
                    "YN", [] { EditListing(); }));
  EXPECT_EQ(after_other, FileBytes());
  EXPECT_EQ(1, Count(TakeSent(), "Duplicate phone number found!"));
}

TEST_F(NodesTest, ADiscardedAppendIsCutBackWhileItIsStillTheLastRecord) {
  fs::create_directories(dir_ / "ADS");
  AddAnswers a;
  a.ad = "YAmine.zip\r";  // the upload writes the listing into a claimed slot at the end
  // Discarded with N at the save question: the file is as before.
  WriteDatabase({Live(1, "Ann Other"), Live(2, "Ann Other"), Live(3, "Ann Other")});
  const std::string before = FileBytes();
  ASSERT_EQ(-1,
            RunWithKeys(NumberKeys("503", "555", "0199") + a.Keys() + "XN", [] { AddListing(); }));
  EXPECT_EQ(before, FileBytes());

  // Another node appended after the claim: the claim stays as a deleted record.
  WriteDatabase({Live(1, "Ann Other"), Live(2, "Ann Other"), Live(3, "Ann Other")});
  ASSERT_EQ(-1, RunInterleaved(
                    NumberKeys("503", "555", "0199") + a.Keys() + "X", "Save Listing ",
                    [] { WriteRecord(5, Live(5, "Ann Other")); }, "N", [] { AddListing(); }));
  ASSERT_EQ(5u * L::kRecordSize, FileBytes().size());
  EXPECT_EQ(kStatusDeleted, Record(4).Int16(L::kStatus));
  EXPECT_EQ("", Record(4).Text(L::kInfoBy));
  EXPECT_EQ("Board 5", Record(5).Text(L::kBoardName));
}

TEST_F(NodesTest, AListingOfAnUnknownStatusIsTheOwnersAndIsSavedAsEntered) {
  ListingRecord odd = Live(5, "Joe Caller");
  odd.Status = 7;
  WriteDatabase({Live(1, "Ann Other"), Live(2, "Ann Other"), Live(3, "Ann Other"),
                 Live(4, "Ann Other"), odd});
  // Offered to its owner; left without saving, the stored value stays.
  ASSERT_EQ(-1, RunWithKeys("board 5\rYXN", [] { EditListing(); }));
  EXPECT_EQ(7, Record(5).Int16(L::kStatus));
  // Saved, it is an entered listing.
  ASSERT_EQ(-1, RunWithKeys("board 5\rYXY", [] { EditListing(); }));
  EXPECT_EQ(kStatusEntered, Record(5).Int16(L::kStatus));
  EXPECT_EQ("Board 5", Record(5).Text(L::kBoardName));
}

}  // namespace
}  // namespace bk::form_test
