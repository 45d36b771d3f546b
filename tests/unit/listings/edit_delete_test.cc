// Editing and deleting driven through the fakes with a real BrdKeep.Dat: the board-name search,
// the rights of owner, other caller and sysop with their notices, and the blanked record.
#include "door/listings/edit_delete.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "door/app/main_menu.h"
#include "door/data/color_scheme.h"
#include "door/data/listing_db.h"
#include "door/listings/add_listing.h"
#include "door/listings/listings_state.h"
#include "door/runtime/call_state.h"
#include "door/runtime/environment.h"
#include "tests/unit/door_test.h"
#include "tests/unit/listings/entry_form_fixture.h"

namespace bk::form_test {
namespace {

constexpr const char* kNotYours = "This listing NOT entered by YOU !";
constexpr const char* kRefusal = "Sorry, you aren't authorized to do this!";
constexpr const char* kNoMatches = "No Matches Found";
constexpr const char* kDeleted = "Entry Deleted!";
constexpr const char* kAlreadyDeleted = "Already Deleted";

// Runs the edit and delete features against a nine-record file that is rebuilt in SetUp. A test
// picks its role with BeCaller or BeSysop before running keys, then checks the sent text and the
// stored bytes; some replace the file with a smaller one.
class EditDeleteTest : public ListingFileTest {
 protected:
  void SetUp() override {
    ListingFileTest::SetUp();
    GoRemote();
    Colors.ExtendedAnsi = 0;
    // The position of a record is part of its meaning here. Records 1 and 6 are both built in but
    // answer a caller's edit differently, and record 2 refuses an edit even to its owner, so
    // inserting or reordering entries breaks the rights table.
    WriteDatabase({
        Listing("Alpha Builtin", "BoardKeep Support", kStatusBuiltIn),    // 1
        Listing("Bravo Low", "Joe Caller"),                               // 2
        Listing("Charlie Builtin", "BoardKeep Support", kStatusBuiltIn),  // 3
        Listing("Delta Mine", "Joe Caller"),                              // 4
        Listing("Echo Other", "Ann Other"),                               // 5
        Listing("Foxtrot Builtin", "BoardKeep Support", kStatusBuiltIn),  // 6
        Listing("Golf Odd", "Joe Caller", 3),                             // 7
        Listing("Hotel Shout", "JOE CALLER"),                             // 8
        Listing("India Lower", "joe caller"),                             // 9
    });
  }

  // The name matches InfoBy in records 2, 4 and 7 exactly and differs only in letter case in 8 and
  // 9, which is what the ownership cases rely on.
  void BeCaller() {
    Call.UserName = "Joe Caller";
    IsSysop = false;
  }
  void BeSysop() {
    Call.UserName = "The Sysop";
    IsSysop = true;
  }
};

// One search, one action and its outcome. The search text must find the board at `record` first,
// because the keys answer Y to the first match offered.
struct RightsCase {
  const char* name;
  bool sysop;
  bool delete_it;  // else edit
  const char* search;
  int record;
  bool allowed;
  std::vector<const char*> notices;  // shown, in this order
};

TEST_F(EditDeleteTest, RightsTableForOwnerOtherCallerAndSysop) {
  // Rights differ between the two actions: an owner may delete record 2 but not edit it, and a
  // sysop may edit a built-in listing but not delete it. Ownership tolerates case in later letters
  // only: JOE CALLER belongs to Joe Caller, joe caller does not.
  const std::vector<RightsCase> cases = {
      {"owner edits", false, false, "delta", 4, true, {}},
      {"other caller edits", false, false, "echo", 5, false, {kNotYours}},
      {"sysop edits a caller's listing", true, false, "echo", 5, true, {}},
      {"owner edits record 2", false, false, "bravo", 2, false, {kRefusal}},
      {"sysop edits record 2", true, false, "bravo", 2, true, {}},
      {"caller edits built-in record 1", false, false, "alpha", 1, false, {kNotYours, kRefusal}},
      {"caller edits built-in record 6", false, false, "foxtrot", 6, false, {kNotYours}},
      {"sysop edits built-in record 6", true, false, "foxtrot", 6, true, {}},
      {"owner differing in later letters", false, false, "hotel", 8, true, {}},
      {"owner differing in first letters", false, false, "india", 9, false, {kNotYours}},
      {"owner deletes", false, true, "delta", 4, true, {kDeleted}},
      {"other caller deletes", false, true, "echo", 5, false, {kNotYours}},
      {"sysop deletes a caller's listing", true, true, "echo", 5, true, {kDeleted}},
      {"owner deletes record 2", false, true, "bravo", 2, true, {kDeleted}},
      {"sysop deletes built-in record 1", true, true, "alpha", 1, false, {kRefusal}},
      {"sysop deletes built-in record 6", true, true, "foxtrot", 6, false, {kRefusal}},
      {"caller deletes built-in record 6", false, true, "foxtrot", 6, false, {kRefusal}},
      {"owner edits a listing of odd status", false, false, "golf", 7, true, {}},
      {"owner deletes a listing of odd status", false, true, "golf", 7, true, {kDeleted}},
  };
  for (const RightsCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Gives each case a fresh file and fresh state. Tearing down first keeps the calls paired,
    // since the framework made the first SetUp and will make the last TearDown.
    TearDown();
    SetUp();
    c.sysop ? BeSysop() : BeCaller();
    const std::string before = FileBytes();
    // Search, Y to the question; then the form's keys, which a refusal's pause takes in part.
    const std::string keys = std::string(c.search) + "\rY" + (c.delete_it ? " " : "AEdited\rXY ");
    // For an allowed edit, Y accepts the match, A opens the board name, Edited and Enter fill it,
    // X leaves the form and Y saves. A deletion needs only one more key, for the pause after its
    // notice.
    ASSERT_EQ(-1, RunWithKeys(keys, c.delete_it ? DeleteListing : EditListing));
    const std::string sent = TakeSent();

    const int16_t status = Record(c.record).Int16(L::kStatus);
    const std::string board = Record(c.record).Text(L::kBoardName);
    if (!c.allowed) {
      // A refusal must leave the whole file identical, not just the record that was asked for.
      EXPECT_EQ(before, FileBytes());
    } else if (c.delete_it) {
      EXPECT_EQ(kStatusDeleted, status);
      EXPECT_EQ("", board);
    } else {
      EXPECT_EQ("Edited", board);
    }
    // Each search starts where the previous notice was found, so the notices must appear in the
    // listed order. For a caller's edit of record 1, kRefusal has to follow kNotYours.
    size_t at = 0;
    for (const char* notice : c.notices) {
      size_t found = sent.find(notice, at);
      EXPECT_NE(std::string::npos, found) << notice;
      if (found != std::string::npos) at = found;
    }
    // Walks through the known notices as well as the expected ones, so an extra or repeated notice
    // fails even though the order check above would pass it.
    for (const char* notice : {kNotYours, kRefusal, kDeleted, kAlreadyDeleted, kNoMatches}) {
      // The string_view makes std::count compare the text; two const char pointers would be
      // compared by address.
      const int expected = static_cast<int>(
          std::count(c.notices.begin(), c.notices.end(), std::string_view(notice)));
      EXPECT_EQ(expected, Count(sent, notice)) << notice;
    }
    // Everything but the listing acted on is untouched.
    for (int n = 1; n <= 9; ++n) {
      if (n == c.record) continue;
      // Record n starts at (n - 1) * kRecordSize, so record 5 starts after four whole records.
      EXPECT_EQ(before.substr((n - 1) * L::kRecordSize, L::kRecordSize), Record(n).bytes) << n;
    }
  }
}

TEST_F(EditDeleteTest, DeletionBlanksTheRecordFieldByField) {
  // Rewrites record 4 with an ad name first, so that the check that AdFile survives the deletion
  // has a value to look for.
  ListingRecord l = Listing("Delta Mine", "Joe Caller");
  l.AdFile = "DELTA.ZIP";
  l.RecordNumber = 4;
  WriteListing(Env.working_folder, l);
  ASSERT_EQ(-1, RunWithKeys("delta\rY ", DeleteListing));
  RecordView r = Record(4);
  EXPECT_EQ(0, r.Int16(L::kStatus));
  for (size_t offset : {L::kBoardName, L::kSysopName, L::kCity, L::kState, L::kPhoneText,
                        L::kSpareText, L::kOnlineStorage, L::kBaudText, L::kHours, L::kPayRate,
                        L::kSupport, L::kSoftwareName, L::kNetworks, L::kInfoBy}) {
    EXPECT_EQ("", r.Text(offset)) << offset;
  }
  for (int n = 1; n <= 5; ++n) EXPECT_EQ("", r.Comment(n));
  // Blank does not mean empty for these: the phone parts become 111, 111 and 0000, the node count
  // 1 and both speeds 300.
  EXPECT_EQ("111", r.Text(L::kAreaCode));
  EXPECT_EQ("111", r.Text(L::kExchange));
  EXPECT_EQ("0000", r.Text(L::kLastFour));
  EXPECT_EQ(1, r.Int16(L::kNodes));
  EXPECT_EQ(0, r.Int16(L::kSpareNumber));
  EXPECT_EQ(300, r.Int32(L::kMinBaud));
  EXPECT_EQ(300, r.Int32(L::kMaxBaud));
  EXPECT_EQ(0, r.Int16(L::kPayRequired));
  // Kept.
  EXPECT_EQ(4, r.Int16(L::kRecordNumber));
  EXPECT_EQ("4.0", r.Text(L::kSoftwareVersion));
  EXPECT_EQ("Wildcat 4.0", r.Text(L::kSoftwareText));
  EXPECT_EQ("DELTA.ZIP", r.Text(L::kAdFile));
  // The file keeps its nine records. A deleted slot stays in place, so the numbers of the records
  // after it do not shift.
  EXPECT_EQ(9 * L::kRecordSize, FileBytes().size());

  // Its empty name matches no search again.
  TakeSent();
  // "mine" matched Delta Mine before the deletion and is in no other board name of the fixture.
  // The space answers the pause after the notice.
  ASSERT_EQ(-1, RunWithKeys("mine\r ", DeleteListing));
  EXPECT_EQ(1, Count(TakeSent(), kNoMatches));
}

TEST_F(EditDeleteTest, ScanOffersMatchesInRecordOrder) {
  struct ScanCase {
    void (*feature)();
    std::string keys;
    std::vector<std::string> offered;
  };
  // Deletion offers the deleted match too, with the no-matches notice (and its pause) in place
  // of its card.
  for (const ScanCase& c :
       {ScanCase{EditListing, "net\rNNN", {"NetWorld", "The Dot NET", "planet x"}},
        ScanCase{DeleteListing,
                 "net\rNN N"
                 "N",
                 {"NetWorld", "The Dot NET", "Deleted net", "planet x"}}}) {
    TearDown();
    SetUp();
    BeSysop();
    // "net" is found at the start of a name, in capitals at its end and inside "planet", so the
    // search ignores case and position. "Other" is the one record that must not be offered.
    WriteDatabase({Listing("NetWorld", "A"), Listing("Other", "A"), Listing("The Dot NET", "A"),
                   Listing("Deleted net", "A", kStatusDeleted), Listing("planet x", "A")});
    ASSERT_EQ(-1, RunWithKeys(c.keys, c.feature));
    const std::string sent = TakeSent();

    std::vector<std::string> names;
    const std::string label = "BBS Name       ";
    for (size_t at = sent.find(label); at != std::string::npos; at = sent.find(label, at + 1)) {
      // A card line holds the label, a colon and a space, a colour sequence ending in m, and then
      // the value up to the next escape. Skipping past the m leaves just the board name.
      size_t start = sent.find(": ", at) + 2;
      start = sent.find('m', start) + 1;  // past the value's colour
      names.push_back(sent.substr(start, sent.find('\x1b', start) - start));
    }
    // The deleted match shows no card, so deletion yields 4 - 1 = 3 names, and editing yields its
    // 3 as they are.
    EXPECT_EQ(c.offered.size() - (c.feature == DeleteListing ? 1 : 0), names.size());
    std::vector<std::string> live = c.offered;
    std::erase(live, "Deleted net");
    EXPECT_EQ(live, names);
    // Answered N every time: no notice at the end.
    EXPECT_EQ(c.feature == DeleteListing ? 1 : 0, Count(sent, kNoMatches));
  }
  TakeSent();
  ASSERT_EQ(-1, RunWithKeys("nowhere\r ", EditListing));
  EXPECT_EQ(1, Count(TakeSent(), kNoMatches));
}

TEST_F(EditDeleteTest, SearchTextLimitsAndEmptyEntry) {
  BeSysop();
  // The first word has exactly eleven letters, a to k, so the z typed as the twelfth character
  // decides whether the search text still matches.
  WriteDatabase({Listing("Abcdefghijk Board", "A")});
  // Twelve characters: edit keeps eleven and finds the board; delete keeps all and does not.
  ASSERT_EQ(-1, RunWithKeys("abcdefghijkz\rN", EditListing));
  EXPECT_EQ(0, Count(TakeSent(), kNoMatches));
  ASSERT_EQ(-1, RunWithKeys("abcdefghijkz\r ", DeleteListing));
  EXPECT_EQ(1, Count(TakeSent(), kNoMatches));
  ASSERT_EQ(-1, RunWithKeys(std::string(40, 'b') + "\r ", DeleteListing));
  // An escape directly after thirty letters shows that the other ten of the forty typed were not
  // echoed.
  EXPECT_NE(std::string::npos, TakeSent().find(std::string(30, 'b') + "\x1b"));
  // Enter alone returns with nothing more than the prompt.
  ASSERT_EQ(-1, RunWithKeys("\r", EditListing));
  const std::string sent = TakeSent();
  EXPECT_EQ(0, Count(sent, kNoMatches));
  EXPECT_NE(std::string::npos, sent.find("            Enter string for board name search"));
  EXPECT_NE(std::string::npos, sent.find("ENTER to quit"));
}

TEST_F(EditDeleteTest, ArtLookSearchPrompt) {
  BeSysop();
  Colors.ExtendedAnsi = 1;
  ASSERT_EQ(-1, RunWithKeys("\r", EditListing));
  const std::string sent = TakeSent();
  // The extended look puts the cursor at row 5, column 15 and writes the prompt there, so no
  // leading spaces are expected.
  EXPECT_NE(std::string::npos, sent.find("\x1b[5;15HEnter string for board name search "
                                         "\xAF\xAF\xAF "));
}

TEST_F(EditDeleteTest, EditWritesWhereTheRecordWasRead) {
  BeSysop();
  // Record 5 carries a damaged number that names record 2.
  ListingRecord damaged = Listing("Echo Other", "Ann Other");
  damaged.RecordNumber = 2;
  ListingBytes bytes = EncodeListing(damaged);
  std::string all = FileBytes();
  // Patched straight into the bytes at 4 * kRecordSize, the fifth slot, so that the record's place
  // and the number inside it can disagree.
  all.replace(4 * L::kRecordSize, L::kRecordSize,
              std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  WriteFileBytes(FilePath(), all);
  const std::string record2 = Record(2).bytes;
  ASSERT_EQ(-1, RunWithKeys("echo\rYAFixed\rXY", EditListing));
  EXPECT_EQ("Fixed", Record(5).Text(L::kBoardName));
  // Saving also puts the number right: the record now says 5, the slot it was read from, and
  // record 2 keeps every byte.
  EXPECT_EQ(5, Record(5).Int16(L::kRecordNumber));
  EXPECT_EQ(record2, Record(2).bytes);
}

TEST_F(EditDeleteTest, EditEndsTheScanAfterTheFormWhateverItsAnswer) {
  BeSysop();
  WriteDatabase({Listing("Net One", "A"), Listing("Net Two", "A")});
  const std::string before = FileBytes();
  // Y to the first, then the form's X N: the second is never offered.
  ASSERT_EQ(-1, RunWithKeys("net\rYXN", EditListing));
  const std::string sent = TakeSent();
  EXPECT_EQ(std::string::npos, sent.find("Net Two"));
  // X and then N leaves the form without saving, so the file must match its earlier copy exactly.
  EXPECT_EQ(before, FileBytes());
}

// One call through the main menu: a search's cards end with the Continue prompt, and the cards
// that delete, edit and the add's duplicate notice show afterwards end as each of them asks.
TEST_F(EditDeleteTest, EachCardEndsAsItsFeatureAsksAfterASearch) {
  BeCaller();
  // The keys visit search, delete, edit and add in that order within one run of the menu, so
  // anything the search leaves set is still set when the later cards are drawn. The order must
  // match kEndings below.
  const std::string keys = std::string("SCdelta\rnQ") + "Ddelta\rN" + "Edelta\rN" + "A" +
                           NumberKeys("813", "555", "0100") + "Y " + "Q";
  ASSERT_EQ(-1, RunWithKeys(keys, MainMenuLoop));
  const std::string sent = TakeSent();
  // What a card's last line is followed by, up to the next question, for each card in turn.
  std::vector<std::string> endings;
  const std::string last_line = "Info By        ";
  for (size_t at = sent.find(last_line); at != std::string::npos;
       at = sent.find(last_line, at + 1)) {
    const size_t next = sent.find("\r\n", at);
    ASSERT_NE(std::string::npos, next);
    // Takes up to 160 bytes after the end of the card's last line, which has to be enough to reach
    // the next question.
    endings.push_back(sent.substr(next + 2, 160));
  }
  // The loop below indexes the endings by card, so a missing or extra card has to stop the test
  // here.
  ASSERT_EQ(4u, endings.size()) << "the search's, delete's, edit's and duplicate's cards";
  const struct {
    const char* card;
    const char* question;  // the first question after the card
  } kEndings[] = {
      {"search", "Continue "},
      {"delete", "Delete this Entry "},
      {"edit", "Edit this Entry "},
      {"duplicate", "PAUSE"},
  };
  for (size_t i = 0; i < std::size(kEndings); ++i) {
    SCOPED_TRACE(kEndings[i].card);
    const std::string& after = endings[i];
    const size_t question = after.find(kEndings[i].question);
    ASSERT_NE(std::string::npos, question) << after;
    // Only the text before the card's own question is searched, so the question does not count
    // against itself. A Continue prompt ahead of "Delete this Entry " would fail the delete card.
    for (const char* other : {"Continue ", "PAUSE", "this Entry"}) {
      EXPECT_EQ(std::string::npos, after.substr(0, question).find(other)) << after;
    }
  }
}

// A caller's whole round: add a listing, edit it, delete it, and the next add takes its slot.
TEST_F(EditDeleteTest, AddEditDeleteRoundTrip) {
  BeCaller();
  AddAnswers a;
  a.board = "Kilo Round";
  ASSERT_EQ(-1, RunWithKeys(NumberKeys("207", "555", "0199") + a.Keys() + "XY", AddListing));
  // The fixture's nine records are all live, so the new listing goes at the end as record 10.
  ASSERT_EQ(10, ListingCount);
  EXPECT_EQ("Kilo Round", Record(10).Text(L::kBoardName));
  EXPECT_EQ("Joe Caller", Record(10).Text(L::kInfoBy));

  // E opens the hours field, and the name check below shows that the rest of the record is written
  // back as it was.
  ASSERT_EQ(-1, RunWithKeys("kilo\rYE8am - 5pm\rXY", EditListing));
  EXPECT_EQ("8am - 5pm", Record(10).Text(L::kHours));
  EXPECT_EQ("Kilo Round", Record(10).Text(L::kBoardName));
  EXPECT_EQ(1, Record(10).Int16(L::kStatus));

  ASSERT_EQ(-1, RunWithKeys("kilo\rY ", DeleteListing));
  EXPECT_EQ(0, Record(10).Int16(L::kStatus));
  EXPECT_EQ("", Record(10).Text(L::kBoardName));

  a.board = "Lima Next";
  // The phone number is the deleted listing's, and the same key sequence goes through again, so a
  // deleted record does not count as a duplicate.
  ASSERT_EQ(-1, RunWithKeys(NumberKeys("207", "555", "0199") + a.Keys() + "XY", AddListing));
  EXPECT_EQ(10, ListingCount);
  EXPECT_EQ("Lima Next", Record(10).Text(L::kBoardName));
  // Still ten records: the add filled the deleted slot and did not lengthen the file.
  EXPECT_EQ(10 * L::kRecordSize, FileBytes().size());
}

}  // namespace
}  // namespace bk::form_test
