// The entry form driven through the fakes: the form as drawn, every letter's prompts and limits,
// the save question, and what reaches BrdKeep.Dat.
#include "door/listings/entry_form.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "door/base/text.h"
#include "door/data/color_scheme.h"
#include "door/data/listing_db.h"
#include "door/listings/listing_card.h"
#include "door/runtime/environment.h"
#include "tests/unit/door_test.h"
#include "tests/unit/listings/entry_form_fixture.h"

namespace bk::form_test {
namespace {

namespace fs = std::filesystem;

// Colour sequences of the default scheme, written out.
const std::string kLetter = "\x1b[0;1;35;40m";  // prompt letter, light magenta
const std::string kAccent = "\x1b[0;31;40m";    // accent, red
const std::string kField = "\x1b[0;36;40m";     // description field, cyan
const std::string kWhite = "\x1b[0;1;37;40m";
const std::string kValue = "\x1b[0;1;36;40m";  // description, light cyan
const std::string kInput = "\x1b[0;1;34;40m";  // user input, light blue
// The form ends a row by switching to plain grey, sending CR LF, then going back to the colour it
// was using. Pass that colour as restore: a row that ends in its value colour needs Eol(kValue).
std::string Eol(const std::string& restore) { return "\x1b[0;37;40m\r\n" + restore; }

// The edited listing is the last of five, so a write at a wrong offset shows up as changed bytes
// in the four records before it or as a longer file.
class EntryFormTest : public ListingFileTest {
 protected:
  // Five listings; the form works on record 5, read from the file.
  void SetUp() override {
    // The base step also makes Joe Caller the current user, the same name that record 5 carries in
    // InfoBy. The other four records belong to Ann Other.
    ListingFileTest::SetUp();
    WriteDatabase({Listing("One", "Ann Other"), Listing("Two", "Ann Other"),
                   Listing("Three", "Ann Other"), Listing("Four", "Ann Other"),
                   Listing("Harbour Lights", "Joe Caller")});
    // Reading the record back matters: WriteDatabase numbers its own copies, so only a listing
    // decoded from the file carries RecordNumber 5.
    ReadListing(Env.working_folder, 5, CurrentListing);
    original_ = CurrentListing;
  }

  ListingRecord original_;
};

TEST_F(EntryFormTest, FormShowsEveryFieldBehindItsLetterAndNoInfoBy) {
  CurrentListing.AdFile = "NEWS.ZIP";
  ShowEntryForm(CurrentListing);
  // Comment lines are centred in 80 columns: "First line" has 10 characters, so (80 - 10) / 2 = 35
  // spaces, and "Third" has 5, giving 37 after rounding down. "Third" is comment 3, yet it follows
  // comment 1 directly because an empty line takes no row. The closing empty string checks that
  // nothing is drawn below the X row.
  const std::vector<std::string> expected = {
      "A> BBS Name       : Harbour Lights",
      "B> Number         : (813) 555-0100",
      "C> Nodes          : 4",
      "D> City, State    : Tampa, FL",
      "E> Hours          : 24 hours",
      "F> Baud Range     : 2400 - 14400",
      "G> Online Storage : 300 MB",
      "H> Network(s)     : FidoNet",
      "I> Sysop Name     : Ann Smith",
      "J> BBS Software   : Wildcat 4.0",
      "K> Pay Rate(s)    : $10 a year",
      "L> System Support : IBM",
      "M> Comments       :",
      std::string(35, ' ') + "First line",
      std::string(37, ' ') + "Third",
      "N> Attached File  : NEWS.ZIP",
      "X> Exit and Save",
      "",
  };
  // Row counts from 1, so expected[13], the first comment line, is compared with row 14.
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(expected[i], Row(static_cast<int>(i) + 1)) << "row " << i + 1;
  }
  // Each drawing of the form adds one to CardsShown, so the second drawing below must bring it to
  // 2.
  EXPECT_EQ(1, CardsShown);

  // Free access, no comments, no ad.
  CurrentListing.PayRequired = 2;
  // With all five comment lines empty, "None!" goes on the label's own row. The two comment rows
  // disappear, so the attached file moves up from row 16 to 14 and the exit line from 17 to 15.
  CurrentListing.Comment = {};
  // The word "none" stored as a file name counts as no ad and is drawn as "None!".
  CurrentListing.AdFile = "none";
  // The rows checked next count from the top again, so a second drawing must replace the first
  // instead of continuing below it.
  ShowEntryForm(CurrentListing);
  EXPECT_EQ("K> Pay Rate(s)    : Free Access", Row(11));
  EXPECT_EQ("M> Comments       : None!", Row(13));
  EXPECT_EQ("N> Attached File  : None!", Row(14));
  EXPECT_EQ("X> Exit and Save", Row(15));
  EXPECT_EQ(2, CardsShown);
}

TEST_F(EntryFormTest, FormLinesInTheirColours) {
  GoRemote();
  CurrentListing.AdFile = "NEWS.ZIP";
  ShowEntryForm(CurrentListing);
  const std::string sent = TakeSent();
  EXPECT_NE(std::string::npos,
            sent.find(kLetter + "A" + kAccent + "> " + kField + "BBS Name       " + kWhite + ": " +
                      kValue + "Harbour Lights" + Eol(kValue)));
  // The attached file is in the description colour here, not the card's input colour.
  EXPECT_NE(std::string::npos,
            sent.find(kLetter + "N" + kAccent + "> " + kField + "Attached File  " + kWhite + ": " +
                      kValue + "NEWS.ZIP" + Eol(kValue)));
  // The exit line has no colon and no value, so the colour restored after its line end is still
  // the field colour.
  EXPECT_NE(std::string::npos,
            sent.find(kLetter + "X" + kAccent + "> " + kField + "Exit and Save" + Eol(kField)));
  EXPECT_EQ(std::string::npos, sent.find("Info By"));
}

// One edit described twice: change alters a decoded listing, from which the whole expected record
// is encoded, while check reads the stored bytes at fixed offsets. An error shared by the encoder
// and the form's save would pass the first comparison but not the second.
struct KeyCase {
  const char* name;
  std::string keys;  // before the closing X Y
  std::function<void(ListingRecord&)> change;
  std::function<void(const RecordView&)> check;  // the changed bytes at their offsets
};

TEST_F(EntryFormTest, EachLetterChangesItsFieldsAndSaves) {
  // The keys hold the form letter, then the answers. Text answers end with \r, while form letters,
  // yes/no answers and the comment number take effect on a single key.
  const std::vector<KeyCase> cases = {
      {"A name", "ANew Name\r", [](ListingRecord& l) { l.BoardName = "New Name"; },
       [](const RecordView& r) { EXPECT_EQ("New Name", r.Text(L::kBoardName)); }},
      {"A lower-case letter", "anew\r", [](ListingRecord& l) { l.BoardName = "new"; },
       [](const RecordView& r) { EXPECT_EQ("new", r.Text(L::kBoardName)); }},
      {"A empty entry empties", "A\r", [](ListingRecord& l) { l.BoardName = ""; },
       [](const RecordView& r) { EXPECT_EQ("", r.Text(L::kBoardName)); }},
      {"A stops at 60, printable only", "A\x01\x1b" + std::string(70, 'x') + "\r",
       [](ListingRecord& l) { l.BoardName = std::string(60, 'x'); },
       [](const RecordView& r) { EXPECT_EQ(std::string(60, 'x'), r.Text(L::kBoardName)); }},
      {"A twice keeps the last", "AOne\rATwo\r", [](ListingRecord& l) { l.BoardName = "Two"; },
       [](const RecordView& r) { EXPECT_EQ("Two", r.Text(L::kBoardName)); }},
      {"B number parts and their composition", "B12\r345\r67890\r",
       [](ListingRecord& l) {
         // From the keys 12, 345 and 67890, the short area code is accepted as typed and the last
         // part stops at four digits, so the 0 is dropped.
         l.AreaCode = "12";
         l.Exchange = "345";
         l.LastFour = "6789";
         // The form asks only for the three parts. PhoneText is rebuilt from them and has to
         // change in the same edit, since it is stored as a field of its own.
         l.PhoneText = "(12) 345-6789";
       },
       [](const RecordView& r) {
         EXPECT_EQ("12", r.Text(L::kAreaCode));
         EXPECT_EQ("345", r.Text(L::kExchange));
         EXPECT_EQ("6789", r.Text(L::kLastFour));
         EXPECT_EQ("(12) 345-6789", r.Text(L::kPhoneText));
       }},
      {"C asks again on 0, empty, letters and a negative count", "C0\r\rab\r-1\r999\r",
       [](ListingRecord& l) { l.Nodes = 999; },
       [](const RecordView& r) { EXPECT_EQ(999, r.Int16(L::kNodes)); }},
      {"D city and state", "DSalem\rOR\r",
       [](ListingRecord& l) {
         l.City = "Salem";
         l.State = "OR";
       },
       [](const RecordView& r) {
         EXPECT_EQ("Salem", r.Text(L::kCity));
         EXPECT_EQ("OR", r.Text(L::kState));
       }},
      {"E hours", "E9pm - 6am\r", [](ListingRecord& l) { l.Hours = "9pm - 6am"; },
       [](const RecordView& r) { EXPECT_EQ("9pm - 6am", r.Text(L::kHours)); }},
      {"F asks again out of range; min may exceed max", "F0\r116000\r28800\r999999\rx\r2400\r",
       [](ListingRecord& l) {
         // 0 and 116000 are refused before 28800 is taken as the minimum; then 999999 and x are
         // refused before 2400 is taken as the maximum. The two are not compared with each other,
         // so the maximum may be the lower one.
         l.MinBaud = 28800;
         l.MaxBaud = 2400;
         l.BaudText = "28800 - 2400";
       },
       [](const RecordView& r) {
         EXPECT_EQ(28800, r.Int32(L::kMinBaud));
         EXPECT_EQ(2400, r.Int32(L::kMaxBaud));
         EXPECT_EQ("28800 - 2400", r.Text(L::kBaudText));
       }},
      {"F top of the range", "F115999\r1\r",
       [](ListingRecord& l) {
         // 115999 is the highest speed accepted, as 116000 is refused in the case above, and 1 is
         // the lowest. The value does not fit in 16 bits, so the speeds are read with Int32.
         l.MinBaud = 115999;
         l.MaxBaud = 1;
         l.BaudText = "115999 - 1";
       },
       [](const RecordView& r) { EXPECT_EQ(115999, r.Int32(L::kMinBaud)); }},
      {"G online storage", "G1 GB\r", [](ListingRecord& l) { l.OnlineStorage = "1 GB"; },
       [](const RecordView& r) { EXPECT_EQ("1 GB", r.Text(L::kOnlineStorage)); }},
      {"H networks", "HRIME\r", [](ListingRecord& l) { l.Networks = "RIME"; },
       [](const RecordView& r) { EXPECT_EQ("RIME", r.Text(L::kNetworks)); }},
      {"I sysop name", "IBo Bell\r", [](ListingRecord& l) { l.SysopName = "Bo Bell"; },
       [](const RecordView& r) { EXPECT_EQ("Bo Bell", r.Text(L::kSysopName)); }},
      {"J software and its composition", "JSpitfire\r3.5\r",
       [](ListingRecord& l) {
         l.SoftwareName = "Spitfire";
         l.SoftwareVersion = "3.5";
         // SoftwareText is the name and version joined by one space, and like PhoneText it must
         // follow its parts.
         l.SoftwareText = "Spitfire 3.5";
       },
       [](const RecordView& r) {
         EXPECT_EQ("Spitfire", r.Text(L::kSoftwareName));
         EXPECT_EQ("3.5", r.Text(L::kSoftwareVersion));
         EXPECT_EQ("Spitfire 3.5", r.Text(L::kSoftwareText));
       }},
      {"K yes takes the fee", "KY$5 a month\r",
       [](ListingRecord& l) {
         l.PayRequired = 1;
         l.PayRate = "$5 a month";
       },
       [](const RecordView& r) {
         EXPECT_EQ(1, r.Int16(L::kPayRequired));
         EXPECT_EQ("$5 a month", r.Text(L::kPayRate));
       }},
      {"K no keeps the old fee text", "KN", [](ListingRecord& l) { l.PayRequired = 0; },
       [](const RecordView& r) {
         // After N no fee is asked for, so the next key is already a form letter. The old fee text
         // stays in the record, and PayRequired alone says whether it applies.
         EXPECT_EQ(0, r.Int16(L::kPayRequired));
         EXPECT_EQ("$10 a year", r.Text(L::kPayRate));
       }},
      {"L system support", "LAtari ST\r", [](ListingRecord& l) { l.Support = "Atari ST"; },
       [](const RecordView& r) { EXPECT_EQ("Atari ST", r.Text(L::kSupport)); }},
      {"M changes exactly the chosen line", "M9x4Fourth line\r",
       [](ListingRecord& l) { l.Comment[3] = "Fourth line"; },
       [](const RecordView& r) {
         // The keys 9 and x pick no line and are skipped without Enter; 4 then picks the fourth.
         // Comment[3] in the listing and Comment(4) here are the same line, because RecordView
         // counts from 1.
         EXPECT_EQ("First line", r.Comment(1));
         EXPECT_EQ("Third", r.Comment(3));
         EXPECT_EQ("Fourth line", r.Comment(4));
         EXPECT_EQ("", r.Comment(5));
       }},
      {"keys outside the set are ignored", "Z9!ANamed\r",
       [](ListingRecord& l) { l.BoardName = "Named"; },
       [](const RecordView& r) { EXPECT_EQ("Named", r.Text(L::kBoardName)); }},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The file is written anew for each case, so an edit saved by one case cannot hide a mistake
    // in the next.
    WriteDatabase({Listing("One", "Ann Other"), Listing("Two", "Ann Other"),
                   Listing("Three", "Ann Other"), Listing("Four", "Ann Other"),
                   Listing("Harbour Lights", "Joe Caller")});
    ReadListing(Env.working_folder, 5, CurrentListing);
    // The copy is taken before the form runs, because EditListingForm changes CurrentListing
    // itself. Fields that change leaves alone keep their stored values in the expected record.
    ListingRecord expected = CurrentListing;
    c.change(expected);
    const std::string before = FileBytes();
    // X leaves the form and Y answers the save question. A result of -1 means that the form
    // returned normally instead of ending the call.
    ASSERT_EQ(-1, RunWithKeys(c.keys + "XY", [] { EditListingForm(); }));
    // No key may be left over: a leftover would mean that the form asked fewer questions than the
    // case assumes.
    EXPECT_EQ(0u, KeysLeft());
    ListingBytes want = EncodeListing(expected);
    // The whole record is compared, so a field altered by accident fails the case even if check
    // does not look at it.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(want.data()), want.size()),
              Record(5).bytes);
    c.check(Record(5));
    // InfoBy, Status, RecordNumber and the spare fields are not on the form.
    EXPECT_EQ("Joe Caller", Record(5).Text(L::kInfoBy));
    EXPECT_EQ(1, Record(5).Int16(L::kStatus));
    EXPECT_EQ(5, Record(5).Int16(L::kRecordNumber));
    EXPECT_EQ("spare", Record(5).Text(L::kSpareText));
    EXPECT_EQ(77, Record(5).Int16(L::kSpareNumber));
    // Only record 5 changed.
    EXPECT_EQ(before.substr(0, 4 * L::kRecordSize), FileBytes().substr(0, 4 * L::kRecordSize));
    // Record 5 is the last one, so an unchanged size shows that the save replaced it and did not
    // append a sixth.
    EXPECT_EQ(before.size(), FileBytes().size());
  }
}

TEST_F(EntryFormTest, SpeedsTakeEveryDigitTypedAndOnlyDigitsAndALeadingMinus) {
  struct SpeedCase {
    const char* name;
    std::string keys;  // after F
    int32_t min_baud, max_baud;
    std::string echoed;  // the caller sees only the digits and a leading minus
  };
  // In the Ctrl-N case the string is split after \x0e because a hex escape takes in every hex
  // digit that follows; unsplit, the two zeros would become part of the escape. The keys are then
  // 1, 2, a, Ctrl-N, 0, 0, which give 1200. The 200 zeros before 2400 show that the entry has no
  // length limit that would cut off the digits that count.
  const SpeedCase cases[] = {
      {"leading zeros never cut the number", "0019200\r0009600\r", 19200, 9600, "0019200"},
      {"a long run of zeros", std::string(200, '0') + "2400\r115999\r", 2400, 115999,
       std::string(200, '0') + "2400"},
      {"letters and Ctrl-N are not taken",
       "12a\x0e"
       "00\r3x00\r",
       1200, 300, "1200"},
      {"a negative minimum is asked again", "-300\r300\r2400\r", 300, 2400, "-300"},
      {"a negative maximum is asked again", "300\r-1\r9600\r", 300, 9600, "300"},
  };
  for (const SpeedCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteDatabase({Listing("One", "Ann Other"), Listing("Two", "Ann Other"),
                   Listing("Three", "Ann Other"), Listing("Four", "Ann Other"),
                   Listing("Harbour Lights", "Joe Caller")});
    ReadListing(Env.working_folder, 5, CurrentListing);
    GoRemote();
    // Output already waiting is thrown away, so the echo searched for below comes from this case
    // alone.
    TakeSent();
    ASSERT_EQ(-1, RunWithKeys("F" + c.keys + "XY", [] { EditListingForm(); }));
    EXPECT_EQ(c.min_baud, Record(5).Int32(L::kMinBaud));
    EXPECT_EQ(c.max_baud, Record(5).Int32(L::kMaxBaud));
    EXPECT_EQ(IntToText(c.min_baud) + " - " + IntToText(c.max_baud), Record(5).Text(L::kBaudText));
    const std::string sent = TakeSent();
    // The escape character opens the next colour change and so marks the end of the echo. If the
    // letter had been echoed, "12a00" would not match "1200".
    EXPECT_NE(std::string::npos, sent.find(c.echoed + "\x1b")) << "the echo of the minimum";
  }
}

TEST_F(EntryFormTest, SaveQuestionAndItsAnswers) {
  GoRemote();
  const std::string before = FileBytes();
  ASSERT_EQ(-1, RunWithKeys("AChanged\rXN", [] { EditListingForm(); }));
  EXPECT_EQ(before, FileBytes());
  EXPECT_EQ("Changed", CurrentListing.BoardName);  // kept in memory, never written
  const std::string sent = TakeSent();
  EXPECT_NE(std::string::npos, sent.find(kLetter + Eol(kLetter) + "Which " + kWhite + ": "));
  // A single key is echoed as a word: X appears as "Exit" and N as "No", both in the input colour.
  EXPECT_NE(std::string::npos,
            sent.find(kInput + "Exit" + Eol(kInput) + Eol(kInput) + kField + "Save Listing " +
                      kWhite + "[" + kField + "Y" + kWhite + "/" + kField + "N" + kWhite + "] " +
                      kWhite + ": " + kInput + "No" + Eol(kInput)));
  EXPECT_NE(std::string::npos, sent.find("New Name" + Eol(kInput) + Eol(kInput) + kField +
                                         "BBS Name " + kWhite + ": " + kInput + "Changed"));
}

TEST_F(EntryFormTest, PluralEchoesAndPayQuestionInPieces) {
  GoRemote();
  ASSERT_EQ(-1, RunWithKeys("HNet\rKY$1\rXN", [] { EditListingForm(); }));
  const std::string sent = TakeSent();
  // The brackets are not coloured alike: they are white in the echoed title and in "Fee Rate(s)",
  // but in the input colour in the "Network(s)" question, as is the apostrophe in "Pay req'd". The
  // strings are therefore compared piece by piece, colours included.
  EXPECT_NE(std::string::npos,
            sent.find("New Network" + kWhite + "(" + kInput + "s" + kWhite + ")" + Eol(kWhite) +
                      Eol(kWhite) + kField + "Network" + kInput + "(" + kField + "s" + kInput +
                      ") " + kWhite + ": " + kInput + "Net"));
  EXPECT_NE(std::string::npos,
            sent.find("New Pay Rate" + kWhite + "(" + kInput + "s" + kWhite + ")" + Eol(kWhite) +
                      Eol(kWhite) + kField + "Pay req" + kInput + "'" + kField + "d " + kWhite +
                      "[" + kField + "Y" + kWhite + "/" + kField + "N" + kWhite + "] " + kWhite +
                      ": " + kInput + "Yes" + Eol(kInput) + kField + "Fee Rate" + kWhite + "(" +
                      kField + "s" + kWhite + ") " + kWhite + ": " + kInput + "$1"));
}

TEST_F(EntryFormTest, CommentChoiceShowsAllFiveCurrentLines) {
  // Clearing the listing in memory is enough, as the form edits CurrentListing and does not read
  // the record again.
  CurrentListing.Comment = {};
  ASSERT_EQ(-1, RunWithKeys("M2Second\rXN", [] { EditListingForm(); }));
  EXPECT_EQ("Second", CurrentListing.Comment[1]);
  EXPECT_EQ("", CurrentListing.Comment[0]);
  // All 23 rows are joined so that the search does not depend on where the comment lands. "Second"
  // has 6 characters, so it is centred behind 37 spaces.
  const std::string screen = [&] {
    std::string all;
    for (int row = 1; row <= 23; ++row) all += Row(row) + "\n";
    return all;
  }();
  // The last form drawn shows the changed line centred under the comments label.
  EXPECT_NE(std::string::npos, screen.find(std::string(37, ' ') + "Second\n"));
}

TEST_F(EntryFormTest, CallEndingInTheMiddleWritesNothing) {
  struct EndCase {
    const char* name;
    bool drop_carrier;
    std::string keys;
  };
  // In the two time-out cases the keys simply run out, and the form is left waiting at the prompt
  // named. The second reaches the save question with a changed name in memory, which must still
  // not be written.
  const std::vector<EndCase> cases = {
      {"time-out inside a prompt", false, "AHalf"},
      {"time-out at the save question", false, "AChanged\rBabc\r\r\rX"},
      {"carrier lost", true, "AChanged\rX"},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each run ends the call, so the fixture is taken down and set up by hand to give the next
    // case a fresh session and file.
    TearDown();
    SetUp();
    const std::string before = FileBytes();
    if (c.drop_carrier) {
      GoRemote();
      // The carrier drops from inside a wait, so the loss comes while the form is running and not
      // before it starts.
      clock_.on_wait = [this] {
        if (console_.keys.empty()) line_->carrier = false;
      };
    }
    // Here 0 is the exit code of a call that ended; a form that returned normally would give -1.
    EXPECT_EQ(0, RunWithKeys(c.keys, [] { EditListingForm(); }));
    // The hook uses this case's line, so it is removed before the next round takes the fixture
    // down.
    clock_.on_wait = nullptr;
    EXPECT_EQ(before, FileBytes());
  }
}

TEST_F(EntryFormTest, UploadNewFileErasesTheOldAdAndUploads) {
  fs::create_directory(dir_ / "ADS");
  WriteFileBytes(dir_ / "ADS" / "OLD.ZIP", "old ad");
  CurrentListing.AdFile = "OLD.ZIP";
  // The old name is stored in the record as well, so the check of record 5 at the end proves that
  // the upload replaced it.
  WriteListing(Env.working_folder, CurrentListing);

  // N to "Are you SURE" keeps everything.
  ASSERT_EQ(-1, RunWithKeys("NNXN", [] { EditListingForm(); }));
  EXPECT_TRUE(fs::exists(dir_ / "ADS" / "OLD.ZIP"));
  EXPECT_EQ("OLD.ZIP", CurrentListing.AdFile);
  EXPECT_TRUE(programs_.calls.empty());

  // Y erases the old file and receives the new one, whose name the upload stores at once.
  ASSERT_EQ(-1, RunWithKeys("NYAnew.zip\rXN", [] { EditListingForm(); }));
  EXPECT_FALSE(fs::exists(dir_ / "ADS" / "OLD.ZIP"));
  ASSERT_EQ(1u, programs_.calls.size());
  // The name typed in lower case reaches the transfer program in upper case, behind the ADS folder
  // and a DOS backslash.
  EXPECT_EQ("ADS\\NEW.ZIP", programs_.calls[0].args.back());
  EXPECT_EQ("NEW.ZIP", CurrentListing.AdFile);
  EXPECT_EQ("NEW.ZIP", Record(5).Text(L::kAdFile));
}

TEST_F(EntryFormTest, EraseTouchesOnlyPlainFilesInsideAds) {
  fs::create_directories(dir_ / "ADS" / "SUB");
  WriteFileBytes(dir_ / "ADS" / "KEEP.ZIP", "x");
  WriteFileBytes(dir_ / "outside.txt", "x");
  // These cover an empty name, steps to the parent folder with either slash, a folder or drive in
  // front of a real file name, a leading dash, a directory, a name with a space and a file that
  // does not exist.
  const std::vector<std::string> refused = {
      "",    "../outside.txt", "..\\outside.txt", "ADS\\KEEP.ZIP", "C:KEEP.ZIP", "-rf",
      "SUB", "KEEP ZIP",       "MISSING.ZIP"};
  for (const std::string& name : refused) {
    SCOPED_TRACE(name);
    // A refused name must not end the call: EraseAdFile returns and leaves the files alone.
    EXPECT_EQ(-1, RunUntilEnd([&] { EraseAdFile(name); }));
  }
  // Two of the refused names end in KEEP.ZIP, so stripping the folder or drive instead of refusing
  // the name would have erased this file.
  EXPECT_TRUE(fs::exists(dir_ / "ADS" / "KEEP.ZIP"));
  EXPECT_TRUE(fs::exists(dir_ / "ADS" / "SUB"));
  EXPECT_TRUE(fs::exists(dir_ / "outside.txt"));

  // The name is found without regard to letter case, as DOS would.
  EXPECT_EQ(-1, RunUntilEnd([] { EraseAdFile("keep.zip"); }));
  // This also shows that KEEP.ZIP could be erased all along, so it was the form of the names above
  // that kept it.
  EXPECT_FALSE(fs::exists(dir_ / "ADS" / "KEEP.ZIP"));
}

}  // namespace
}  // namespace bk::form_test
