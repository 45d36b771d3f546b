// A list of 32767 records, the most a signed 16-bit record number reaches, on a real file: every
// scan stops at the last record, and the add writes nothing and says so.
#include <gtest/gtest.h>

#include <string>

#include "door/data/color_scheme.h"
#include "door/data/listing_db.h"
#include "door/listings/add_listing.h"
#include "door/listings/edit_delete.h"
#include "door/listings/listing_card.h"
#include "door/listings/search.h"
#include "door/runtime/environment.h"
#include "tests/unit/door_test.h"
#include "tests/unit/listings/entry_form_fixture.h"

namespace bk::form_test {
namespace {

// Runs the scans, the edit and the add with typed keys against a list whose record numbers are
// used up, then compares the file's bytes, size or last record with what was there before.
// WriteFullList comes first in the tests because it sets up both the file and the count the door
// works from. The later tests reopen one slot, by cutting the file or by blanking the last record.
constexpr int kFull = 32767;

class FullListTest : public ListingFileTest {
 protected:
  void SetUp() override {
    ListingFileTest::SetUp();
    GoRemote();
    Call.AnsiEnabled = false;
  }

  // 32767 live listings of Joe's, the last one (or `last`) at record 32767.
  void WriteFullList(const ListingRecord* last = nullptr) {
    std::string bytes;
    bytes.reserve(static_cast<size_t>(kFull) * L::kRecordSize);
    // The counter is an int because it must reach 32768 to end the loop, which a 16-bit counter
    // could not.
    for (int n = 1; n <= kFull; ++n) {
      ListingRecord l =
          n == kFull && last != nullptr ? *last : Listing("Listed board", "Joe Caller");
      l.RecordNumber = static_cast<int16_t>(n);
      l.PhoneText = "(813) 555-" + std::to_string(n);
      // Only this name contains "very last", so a search for it has to get as far as record 32767.
      if (n == kFull && last == nullptr) l.BoardName = "The very last";
      ListingBytes b = EncodeListing(l);
      bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
    }
    WriteFileBytes(FilePath(), bytes);
    CountListings(Env.working_folder);
  }
};

TEST_F(FullListTest, ScansThatMatchNothingEndAtTheLastRecord) {
  WriteFullList();
  ASSERT_EQ(kFull, ListingCount);
  const std::string before = FileBytes();
  struct ScanCase {
    const char* name;
    std::string keys;
    void (*run)();
  };
  const ScanCase cases[] = {
      {"edit", "nowhere\r ", EditListing},
      {"delete", "nowhere\r ", DeleteListing},
      {"board-name search", "cnowhere\r q", SearchListings},
      {"nodes search", "g999\r q", SearchListings},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(c.name);
    TakeSent();
    // -1 means the body returned; running out of keys would end the door instead.
    EXPECT_EQ(-1, RunWithKeys(c.keys, c.run));
    EXPECT_EQ(1, Count(TakeSent(), "No Matches Found"));
  }
  EXPECT_EQ(before, FileBytes());
}

TEST_F(FullListTest, TheLastRecordIsFoundAndEdited) {
  WriteFullList();
  ASSERT_EQ(-1, RunWithKeys("very last\rYAEdited last\rXY", [] { EditListing(); }));
  EXPECT_EQ("Edited last", Record(kFull).Text(L::kBoardName));
  EXPECT_EQ(static_cast<size_t>(kFull) * L::kRecordSize, FileBytes().size());
}

TEST_F(FullListTest, AnAddSaysTheListIsFullAndWritesNothing) {
  WriteFullList();
  const std::string before = FileBytes();
  TakeSent();
  // No keys are typed, so the refusal has to come before the first question.
  ASSERT_EQ(-1, RunWithKeys("", [] { AddListing(); }));
  EXPECT_EQ(1, Count(TakeSent(), "Sorry, the BBS list is full!"));
  EXPECT_EQ(before, FileBytes());
}

TEST_F(FullListTest, AListThatFillsUpDuringTheAddRefusesTheSave) {
  WriteFullList();
  {
    // The inner block gives the lock up before the add and the other node's write begin.
    ListingFileLock lock(Env.working_folder);
    CutListingsBackTo(Env.working_folder, kFull - 1);
  }
  std::string after_other;
  bool filled = false;
  // While the caller is at "Save Listing", another node takes the last free record.
  clock_.on_wait = [&] {
    // The flag makes the hook act once, at the first wait after the save prompt was sent. Y is
    // typed only after the slot is taken, so the save meets a full list.
    if (filled || line_->sent.find("Save Listing ") == std::string::npos) return;
    filled = true;
    ListingRecord other = Listing("The other node's", "Ann Other");
    other.RecordNumber = kFull;
    WriteListing(Env.working_folder, other);
    after_other = FileBytes();
    line_->Feed("Y");
  };
  AddAnswers a;
  TakeSent();
  ASSERT_EQ(-1,
            RunWithKeys(NumberKeys("503", "555", "0199") + a.Keys() + "X", [] { AddListing(); }));
  clock_.on_wait = nullptr;
  ASSERT_TRUE(filled);
  EXPECT_EQ(1, Count(TakeSent(), "Sorry, the BBS list is full!"));
  // The comparison is with the file as the other node left it, so its record must survive.
  EXPECT_EQ(after_other, FileBytes());
}

TEST_F(FullListTest, ADeletedLastRecordIsTheAddsSlot) {
  ListingRecord deleted = Listing("", "");
  BlankListing(deleted);
  WriteFullList(&deleted);
  AddAnswers a;
  ASSERT_EQ(-1,
            RunWithKeys(NumberKeys("503", "555", "0199") + a.Keys() + "XY", [] { AddListing(); }));
  EXPECT_EQ("New Board", Record(kFull).Text(L::kBoardName));
  EXPECT_EQ("(503) 555-0199", Record(kFull).Text(L::kPhoneText));
  // An unchanged size shows that the blanked record was reused and nothing was appended.
  EXPECT_EQ(static_cast<size_t>(kFull) * L::kRecordSize, FileBytes().size());
}

}  // namespace
}  // namespace bk::form_test
