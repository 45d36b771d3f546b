// Adding a listing driven through the fakes with a real BrdKeep.Dat: the slot it takes, the
// duplicate test and its notice, the details in their order, the ad upload and the save.
#include "door/listings/add_listing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "door/data/listing_db.h"
#include "door/listings/edit_delete.h"
#include "door/listings/listing_card.h"
#include "door/runtime/call_state.h"
#include "tests/unit/door_test.h"
#include "tests/unit/listings/entry_form_fixture.h"

namespace bk::form_test {
namespace {

namespace fs = std::filesystem;

// Builds databases with known phone numbers and deleted slots for the add to meet. The tests
// script the keys of a whole add, run it and then read the records back from the file.
class AddListingTest : public ListingFileTest {
 protected:
  // A deleted record with old values put back into three fields after blanking, so a test can tell
  // whether an add that takes the slot clears them.
  static ListingRecord Deleted() {
    ListingRecord l = Listing("", "");
    BlankListing(l);
    l.SoftwareVersion = "9.9";
    l.SoftwareText = "Old 9.9";
    l.AdFile = "GONE.ZIP";
    return l;
  }

  // Records 1 to n, live, each with its own number.
  static std::vector<ListingRecord> LiveRecords(int n) {
    std::vector<ListingRecord> records;
    for (int i = 1; i <= n; ++i) {
      ListingRecord l = Listing("Board " + std::to_string(i), "Ann Other");
      // Numbers run from 1001, so record 2 holds (813) 555-1002 and no two records clash.
      // PhoneText is set along with LastFour to keep the two in step.
      l.LastFour = std::to_string(1000 + i);
      l.PhoneText = "(813) 555-" + l.LastFour;
      records.push_back(l);
    }
    return records;
  }

  // Joins the rows with newlines, so a text can be looked for without knowing its row, but doesn't
  // match across two rows.
  std::string AllRows() const {
    std::string all;
    for (int row = 1; row <= 23; ++row) all += Row(row) + "\n";
    return all;
  }
};

TEST_F(AddListingTest, AppendedListingHasEveryFieldAtItsOffset) {
  // No record is deleted, so the add has no slot to reuse and must append record 13.
  WriteDatabase(LiveRecords(12));
  AddAnswers a;
  a.pay = "Y$5 a month\r";
  // After the details, X leaves the form and Y answers the save question; the tests that must not
  // save end in XN.
  const std::string keys = NumberKeys("503", "555", "1234") + a.Keys() + "XY";
  ASSERT_EQ(-1, RunWithKeys(keys, [] { AddListing(); }));
  // No key may be left over: the add asked just as many questions as the script answers.
  EXPECT_EQ(0u, KeysLeft());

  EXPECT_EQ(13 * L::kRecordSize, FileBytes().size());
  EXPECT_EQ(13, ListingCount);
  RecordView r = Record(13);
  EXPECT_EQ(13, r.Int16(L::kRecordNumber));
  EXPECT_EQ("New Board", r.Text(L::kBoardName));
  EXPECT_EQ("Sam Sysop", r.Text(L::kSysopName));
  EXPECT_EQ("503", r.Text(L::kAreaCode));
  EXPECT_EQ("555", r.Text(L::kExchange));
  EXPECT_EQ("1234", r.Text(L::kLastFour));
  EXPECT_EQ("Salem", r.Text(L::kCity));
  EXPECT_EQ("OR", r.Text(L::kState));
  // PhoneText is put together from the three parts typed, as BaudText is from the two speeds and
  // SoftwareText from name and version.
  EXPECT_EQ("(503) 555-1234", r.Text(L::kPhoneText));
  EXPECT_EQ(2, r.Int16(L::kNodes));
  EXPECT_EQ("", r.Text(L::kSpareText));
  EXPECT_EQ(0, r.Int16(L::kSpareNumber));
  EXPECT_EQ("100 MB", r.Text(L::kOnlineStorage));
  EXPECT_EQ(2400, r.Int32(L::kMinBaud));
  EXPECT_EQ(14400, r.Int32(L::kMaxBaud));
  EXPECT_EQ("2400 - 14400", r.Text(L::kBaudText));
  EXPECT_EQ("24 hours", r.Text(L::kHours));
  EXPECT_EQ("$5 a month", r.Text(L::kPayRate));
  EXPECT_EQ(1, r.Int16(L::kPayRequired));
  EXPECT_EQ("IBM, Amiga", r.Text(L::kSupport));
  EXPECT_EQ("Maximus", r.Text(L::kSoftwareName));
  EXPECT_EQ("3.0", r.Text(L::kSoftwareVersion));
  EXPECT_EQ("Maximus 3.0", r.Text(L::kSoftwareText));
  EXPECT_EQ("FidoNet", r.Text(L::kNetworks));
  EXPECT_EQ("Comment one", r.Comment(1));
  // The second comment was left empty, and the third must stay in its own place and not move up.
  EXPECT_EQ("", r.Comment(2));
  EXPECT_EQ("Comment three", r.Comment(3));
  EXPECT_EQ("Joe Caller", r.Text(L::kInfoBy));
  EXPECT_EQ(1, r.Int16(L::kStatus));
  EXPECT_EQ("", r.Text(L::kAdFile));
}

TEST_F(AddListingTest, TakesTheLowestDeletedSlotWithTheNumberTypedForIt) {
  std::vector<ListingRecord> records = LiveRecords(9);
  // Index 4 is record 5 and index 8 is record 9. Both are free, and the lower one must be taken.
  records[4] = Deleted();
  records[8] = Deleted();
  WriteDatabase(records);
  const std::string before = FileBytes();
  ASSERT_EQ(-1, RunWithKeys(NumberKeys("503", "555", "1234") + AddAnswers{}.Keys() + "XY",
                            [] { AddListing(); }));
  // The same file size shows that a slot was reused and nothing appended.
  EXPECT_EQ(before.size(), FileBytes().size());
  EXPECT_EQ(9, ListingCount);
  RecordView r = Record(5);
  EXPECT_EQ(5, r.Int16(L::kRecordNumber));
  EXPECT_EQ("503", r.Text(L::kAreaCode));
  EXPECT_EQ("555", r.Text(L::kExchange));
  EXPECT_EQ("1234", r.Text(L::kLastFour));
  EXPECT_EQ("(503) 555-1234", r.Text(L::kPhoneText));
  EXPECT_EQ("New Board", r.Text(L::kBoardName));
  EXPECT_EQ(1, r.Int16(L::kStatus));
  // Nothing of the deleted listing that was there carries over.
  EXPECT_EQ("3.0", r.Text(L::kSoftwareVersion));
  EXPECT_EQ("", r.Text(L::kAdFile));
  EXPECT_EQ(0, Record(9).Int16(L::kStatus));
  // Offset 5 * kRecordSize is where record 6 starts, so this compares records 6 to 9 byte for
  // byte, the free slot 9 included.
  EXPECT_EQ(before.substr(5 * L::kRecordSize), FileBytes().substr(5 * L::kRecordSize));
}

TEST_F(AddListingTest, NothingOfAnEarlierCurrentListingLeaksIn) {
  WriteDatabase(LiveRecords(2));
  // CurrentListing is global and keeps what the caller looked at last. It is filled with another
  // person's listing, and the add must not carry over its owner, status, fee or ad.
  CurrentListing = Listing("Earlier", "Someone Else", kStatusBuiltIn);
  CurrentListing.PayRate = "Old fee";
  CurrentListing.AdFile = "EARLIER.ZIP";
  AddAnswers a;
  // Empty answers leave nothing to cover an old value, so a comment that leaked in would show.
  a.comments = {"", "", "", "", ""};
  ASSERT_EQ(-1, RunWithKeys(NumberKeys("1", "2", "3") + a.Keys() + "XY", [] { AddListing(); }));
  RecordView r = Record(3);
  EXPECT_EQ("Joe Caller", r.Text(L::kInfoBy));
  EXPECT_EQ(1, r.Int16(L::kStatus));
  EXPECT_EQ("", r.Text(L::kPayRate));
  EXPECT_EQ("", r.Text(L::kAdFile));
  EXPECT_EQ("", r.Text(L::kSpareText));
  for (int n = 1; n <= 5; ++n) EXPECT_EQ("", r.Comment(n));
}

TEST_F(AddListingTest, DuplicateNumberIsRefusedAndNothingWritten) {
  struct DuplicateCase {
    const char* answer;
    bool shows_card;
  };
  for (DuplicateCase c : {DuplicateCase{"N", false}, DuplicateCase{"Y", true}}) {
    SCOPED_TRACE(c.answer);
    // Both answers run in one test, so the fixture is taken down and set up again to give each a
    // new folder, screen and session. The remote line has to be attached again after that.
    TearDown();
    SetUp();
    GoRemote();
    std::vector<ListingRecord> records = LiveRecords(4);
    // With two holders of the number, the card must be that of the lower record, Board 2.
    records[3].PhoneText = records[1].PhoneText;  // two listings hold (813) 555-1002
    WriteDatabase(records);
    const std::string before = FileBytes();
    // The counter is set to zero here so that the checks below count this case's cards alone.
    CardsShown = 0;
    // The pause after the card takes one more key; without a card it is left over.
    ASSERT_EQ(-1,
              RunWithKeys(NumberKeys("813", "555", "1002") + c.answer + " ", [] { AddListing(); }));
    // The file is compared whole: a refused number must not leave a claimed slot or a longer file
    // behind.
    EXPECT_EQ(before, FileBytes());
    if (c.shows_card) {
      EXPECT_EQ(1, CardsShown);
      EXPECT_EQ("Board 2", CurrentListing.BoardName);  // the first of the two
      EXPECT_EQ("BBS Name       : Board 2", Row(1));
    } else {
      EXPECT_EQ(0, CardsShown);
      // With N no card replaces the notice, so its full text is still on the local screen.
      const std::string rows = AllRows();
      for (const char* line :
           {"Duplicate phone number found!",
            "To cut down on the duplicate BBS entries, listing for duplicate",
            "phone numbers aren't allowed.  If you wish, you may display the",
            "BBS, and if it's a listing entered by YOU, you may edit or delete",
            "it.  You may do this from the main menu.  If you are NOT the person",
            "who entered the information, please notify your Sysop!  He/She will",
            "be able to edit it or delete it for you.  Make sure you EXPLAIN it to",
            "him/her.   Thank you!"}) {
        EXPECT_NE(std::string::npos, rows.find(line)) << line;
      }
      EXPECT_NE(std::string::npos, rows.find("                         Display BBS [Y/N] :  No"));
    }
  }
}

TEST_F(AddListingTest, NumberTypedDifferentlyIsNoDuplicate) {
  WriteDatabase(LiveRecords(2));  // (813) 555-1001 and -1002
  // The duplicate test goes by the text of the number: "(81 ) 555-1001" differs from "(813)
  // 555-1001", so the add goes on and appends record 3.
  ASSERT_EQ(-1, RunWithKeys(NumberKeys("81 ", "555", "1001") + AddAnswers{}.Keys() + "XY",
                            [] { AddListing(); }));
  EXPECT_EQ("(81 ) 555-1001", Record(3).Text(L::kPhoneText));
}

TEST_F(AddListingTest, AddsThatEndWithoutWriting) {
  struct EndCase {
    const char* name;
    std::string keys;
    // Keys that run out count as a time-out, which ends the call with exit code 0; an add that is
    // merely given up returns to its caller.
    int exit_code;  // -1: the add returned
  };
  AddAnswers a;
  // The add is left at four points, from the first detail to the save question. No case uploads an
  // ad, so the file must stay as it was, byte for byte.
  const std::vector<EndCase> cases = {
      {"empty board name", NumberKeys("503", "555", "1234") + "\r", -1},
      {"save answered N", NumberKeys("503", "555", "1234") + a.Keys() + "XN", -1},
      {"time-out in the details", NumberKeys("503", "555", "1234") + "Board\rSysop\r2\r", 0},
      {"time-out at the save question", NumberKeys("503", "555", "1234") + a.Keys() + "X", 0},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteDatabase(LiveRecords(3));
    const std::string before = FileBytes();
    EXPECT_EQ(c.exit_code, RunWithKeys(c.keys, [] { AddListing(); }));
    // Throw away keys the add didn't read, or the next case would start with them.
    DropKeys();
    EXPECT_EQ(before, FileBytes());
  }
}

TEST_F(AddListingTest, DetailsAskAgainAndKeepTheirLimits) {
  WriteDatabase(LiveRecords(1));
  AddAnswers a;
  // The bell character is dropped, and the remaining 80 characters are cut to 60: "Bell Board" and
  // 50 of the b's.
  a.board = "Bell\x07 Board" + std::string(70, 'b');
  // 0, an empty answer and xyz are refused and asked again; 32 is then taken.
  a.nodes = "0\r\rxyz\r32";  // the last Enter comes from Keys()
  // 0, 116000 and 999999 are refused before 300 is taken. The next answer, 115999, is accepted, so
  // the limit lies between it and 116000.
  a.min_baud = "0\r116000\r999999\r300";
  a.max_baud = "abc\r115999";
  ASSERT_EQ(-1, RunWithKeys(NumberKeys("50312", "5556", "123456") + a.Keys() + "XY",
                            [] { AddListing(); }));
  RecordView r = Record(2);
  EXPECT_EQ(("Bell Board" + std::string(70, 'b')).substr(0, 60), r.Text(L::kBoardName));
  // Extra digits are cut off and don't run on into the next question: 50312 gives 503, and the
  // exchange is still 555.
  EXPECT_EQ("503", r.Text(L::kAreaCode));
  EXPECT_EQ("555", r.Text(L::kExchange));
  EXPECT_EQ("1234", r.Text(L::kLastFour));
  EXPECT_EQ(32, r.Int16(L::kNodes));
  EXPECT_EQ(300, r.Int32(L::kMinBaud));
  EXPECT_EQ(115999, r.Int32(L::kMaxBaud));
  EXPECT_EQ("300 - 115999", r.Text(L::kBaudText));
}

TEST_F(AddListingTest, SpeedsKeepEveryDigitTyped) {
  WriteDatabase(LiveRecords(1));
  AddAnswers a;
  a.min_baud = "0019200";  // more than six characters, and leading zeros
  // This answer is 105 characters long. Cutting it to a fixed width would leave nothing but zeros,
  // so the value has to come from all the digits.
  a.max_baud = std::string(100, '0') + "38400";
  ASSERT_EQ(-1,
            RunWithKeys(NumberKeys("503", "555", "1234") + a.Keys() + "XY", [] { AddListing(); }));
  RecordView r = Record(2);
  EXPECT_EQ(19200, r.Int32(L::kMinBaud));
  EXPECT_EQ(38400, r.Int32(L::kMaxBaud));
  EXPECT_EQ("19200 - 38400", r.Text(L::kBaudText));
}

TEST_F(AddListingTest, PromptsInTheirOrder) {
  WriteDatabase(LiveRecords(1));
  AddAnswers a;
  a.pay = "Y$2\r";
  // The prompts are read from what the caller is sent, so the door must be in remote mode before
  // the add starts.
  GoRemote();
  ASSERT_EQ(-1,
            RunWithKeys(NumberKeys("503", "555", "1234") + a.Keys() + "XN", [] { AddListing(); }));
  std::string sent = TakeSent();
  // The texts without their colour and screen sequences.
  std::string text;
  // Skips from an escape character to the m, J or H that ends the sequence; the loop's own step
  // then passes that letter. "\x1b[1mCity" leaves "City".
  for (size_t i = 0; i < sent.size(); ++i) {
    if (sent[i] == '\x1b') {
      while (i < sent.size() && sent[i] != 'm' && sent[i] != 'J' && sent[i] != 'H') ++i;
      continue;
    }
    text += sent[i];
  }
  const std::vector<std::string> order = {
      "        Area Code : 503",
      "         Exchange : 555",
      " Last Four Digits : 1234",
      "       Board Name : New Board",
      "       Sysop name : Sam Sysop",
      "  Number of Nodes : 2",
      "             City : Salem",
      "            State : OR",
      "            Hours : 24 hours",
      "         Min Baud : 2400",
      "         Max Baud : 14400",
      "   Online Storage : 100 MB",
      "       Network(s) : FidoNet",
      "    Software NAME : Maximus",
      "          Version : 3.0",
      " Cmptr(s) Suppt'd : IBM, Amiga",
      "  Pay req'd [Y/N] : Yes",
      "       Fee Rate(s) : $2",
      "         Comments : 5 lines max, 60 characters each.",
      std::string(18, ' ') + ": Comment one",
      "  Upload Ad [Y/N] : No",
      "A> BBS Name       : New Board",
  };
  size_t at = 0;
  for (const std::string& prompt : order) {
    // Each search starts where the last prompt was found, so a prompt that comes too early counts
    // as missing. After a miss the position stays, and the later prompts are still checked.
    size_t found = text.find(prompt, at);
    EXPECT_NE(std::string::npos, found) << prompt;
    if (found != std::string::npos) at = found;
  }
}

// The upload's record carries its owner, and an add answered N leaves no live listing behind.
TEST_F(AddListingTest, AdUploadDuringAnAddWritesTheOwnersListing) {
  // The slot is checked twice: while the upload program runs, when the listing must already be in
  // the file, and after the add has ended, against these fields.
  struct UploadCase {
    const char* name;
    std::string save;   // the form's keys after the upload
    int16_t status;     // of the slot afterwards
    std::string board;  // of the slot afterwards
    std::string phone;
  };
  // In the form, B asks for the three parts of the phone number again. A saved add must keep the
  // new number; one that isn't saved must leave the slot blank whatever was changed.
  const std::vector<UploadCase> cases = {
      {"saved", "XY", kStatusEntered, "New Board", "(503) 555-1234"},
      {"not saved", "XN", kStatusDeleted, "", ""},
      {"number changed in the form, saved", "B503\r555\r9999\rXY", kStatusEntered, "New Board",
       "(503) 555-9999"},
      {"number changed in the form, not saved", "B503\r555\r9999\rXN", kStatusDeleted, "", ""},
  };
  fs::create_directory(dir_ / "ADS");
  for (const UploadCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ListingRecord> records = LiveRecords(3);
    records[1] = Deleted();
    // Deleted() puts an old ad name in the slot. It is cleared here so that a name seen during the
    // upload can come from this add alone.
    records[1].AdFile = "";
    WriteDatabase(records);
    programs_.calls.clear();
    RecordView during;
    // The hook runs when the door starts the upload program, so it sees record 2 as it stands in
    // the file at that moment, before the save question.
    programs_.on_run = [&](const FakePrograms::Call&) { during = Record(2); };
    AddAnswers a;
    a.ad = "YAad1.zip\r";
    ASSERT_EQ(-1, RunWithKeys(NumberKeys("503", "555", "1234") + a.Keys() + c.save,
                              [] { AddListing(); }));
    // The hook refers to this pass's local variable, so it must not outlive it.
    programs_.on_run = nullptr;
    ASSERT_EQ(1u, programs_.calls.size());
    // Shows that the hook ran and found a record, before its fields are read.
    ASSERT_TRUE(during.present());
    // The name was typed as ad1.zip and is stored in capitals.
    EXPECT_EQ("AD1.ZIP", during.Text(L::kAdFile));
    EXPECT_EQ("Joe Caller", during.Text(L::kInfoBy));
    EXPECT_EQ(1, during.Int16(L::kStatus));
    EXPECT_EQ("New Board", during.Text(L::kBoardName));

    RecordView after = Record(2);
    EXPECT_EQ(c.status, after.Int16(L::kStatus));
    EXPECT_EQ(c.board, after.Text(L::kBoardName));
    EXPECT_EQ(c.status == kStatusEntered ? "Joe Caller" : "", after.Text(L::kInfoBy));
    EXPECT_EQ(c.phone, after.Text(L::kPhoneText));
    // The upload's slot is the only one the add touched.
    EXPECT_EQ(3 * L::kRecordSize, FileBytes().size());
    EXPECT_EQ("Board 1", Record(1).Text(L::kBoardName));
    EXPECT_EQ("Board 3", Record(3).Text(L::kBoardName));
  }
}

TEST_F(AddListingTest, UploadLeftWithoutAFileLeavesNoListing) {
  struct LeftCase {
    const char* name;
    std::string ad;  // the upload's keys
  };
  // Q at the protocol question, and an empty file name.
  for (const LeftCase& c : {LeftCase{"quit", "YQ"}, LeftCase{"empty name", "YA\r"}}) {
    SCOPED_TRACE(c.name);
    WriteDatabase(LiveRecords(2));
    AddAnswers a;
    // Both answers start the upload and then back out of it, so the upload program must not be
    // run.
    a.ad = c.ad;
    // The keys run out at the form: while it is up, the add holds nothing in the file.
    ASSERT_EQ(0, RunWithKeys(NumberKeys("503", "555", "1234") + a.Keys(), [] { AddListing(); }));
    DropKeys();
    EXPECT_TRUE(programs_.calls.empty());
    // The file may or may not have grown by a claimed slot. Records past the first two are allowed
    // if they are marked deleted; with none there the loop does nothing.
    for (int n = 3; n <= static_cast<int>(FileBytes().size() / L::kRecordSize); ++n) {
      EXPECT_EQ(0, Record(n).Int16(L::kStatus)) << n;
    }
  }
}

// The upload wrote the listing with its ad into the claimed slot, but nobody saved it: a call
// that ends before "Save Listing" is answered leaves it no more live than an N would.
TEST_F(AddListingTest, CallLostAfterTheUploadLeavesNoListing) {
  fs::create_directory(dir_ / "ADS");
  WriteDatabase(LiveRecords(2));
  AddAnswers a;
  a.ad = "YAad2.zip\r";
  // The keys run out at the form: the call times out there.
  ASSERT_EQ(0, RunWithKeys(NumberKeys("503", "555", "1234") + a.Keys(), [] { AddListing(); }));
  const size_t records = FileBytes().size() / L::kRecordSize;
  ASSERT_GE(records, 2u);
  // The listing that was there before must still be live; clearing up after a lost call may touch
  // just the slot the add had claimed.
  EXPECT_EQ(1, Record(2).Int16(L::kStatus));
  for (size_t n = 3; n <= records; ++n) {
    EXPECT_EQ(0, Record(static_cast<int>(n)).Int16(L::kStatus)) << n;
    // Status alone isn't enough: the caller's name, which the upload wrote with the listing, must
    // be gone as well.
    EXPECT_EQ("", Record(static_cast<int>(n)).Text(L::kInfoBy)) << n;
  }
}

TEST_F(AddListingTest, CallLostDuringTheUploadLeavesNoListing) {
  fs::create_directory(dir_ / "ADS");
  WriteDatabase(LiveRecords(2));
  AddAnswers a;
  a.ad = "Y";  // the keys run out at the protocol question
  ASSERT_EQ(0, RunWithKeys(NumberKeys("503", "555", "1234") + a.Keys(), [] { AddListing(); }));
  // As above, a leftover slot is accepted as long as it is deleted and carries no name.
  const size_t records = FileBytes().size() / L::kRecordSize;
  for (size_t n = 3; n <= records; ++n) {
    EXPECT_EQ(0, Record(static_cast<int>(n)).Int16(L::kStatus)) << n;
    EXPECT_EQ("", Record(static_cast<int>(n)).Text(L::kInfoBy)) << n;
  }
}

TEST_F(AddListingTest, FreeSlotChoiceRechecksTheTarget) {
  std::vector<ListingRecord> records = LiveRecords(6);
  records[2] = Deleted();
  records[4] = Deleted();
  WriteDatabase(records);
  struct SlotCase {
    int16_t target;
    int16_t chosen;
  };
  // Records 3 and 5 are free and 7 is one past the end. A target that is still free, or is the
  // next to append, is kept. 2 is live, and 9 and 0 are out of range, so these fall back to the
  // lowest free slot, 3.
  for (SlotCase c : {SlotCase{5, 5}, SlotCase{3, 3}, SlotCase{7, 7}, SlotCase{2, 3}, SlotCase{9, 3},
                     SlotCase{0, 3}}) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(c.chosen, ChooseFreeSlot(c.target));
  }
  WriteDatabase(LiveRecords(6));
  // With no deleted record left, both a live target and one too far out lead to appending record
  // 7.
  EXPECT_EQ(7, ChooseFreeSlot(4));
  EXPECT_EQ(7, ChooseFreeSlot(9));
}

}  // namespace
}  // namespace bk::form_test
