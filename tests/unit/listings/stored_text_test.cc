// Stored texts that hold control bytes (an old file, another tool) reach no caller: every screen
// that shows a record, and the list file, get a '.' in place of each one, while the door's own
// colour and cursor sequences still go out.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <regex>
#include <string>

#include "door/app/main_menu.h"
#include "door/base/text.h"
#include "door/data/color_scheme.h"
#include "door/data/listing_db.h"
#include "door/data/listing_record.h"
#include "door/listings/edit_delete.h"
#include "door/listings/list_download.h"
#include "door/listings/listing_card.h"
#include "door/listings/listings_state.h"
#include "door/listings/search.h"
#include "door/runtime/call_state.h"
#include "door/runtime/environment.h"
#include "tests/unit/door_test.h"
#include "tests/unit/listings/sample_listing.h"

namespace bk {
namespace {

namespace L = listing_layout;

// A screen clear, a window title ended by BEL, a cursor-position request, and two lone controls;
// then a code page 437 glyph that must stay.
const std::string kHostile = "\x1b[2J\x1b]0;x\x07\x1b[6n\x01\x7f\xb0";
// How the caller sees it.
const std::string kShown = ".[2J.]0;x..[6n..\xb0";

// Every text field of the record: offset of its length byte, capacity.
struct FieldAt {
  size_t offset;
  size_t capacity;
};
constexpr FieldAt kTextFields[] = {
    {L::kBoardName, 60},       {L::kSysopName, 60},     {L::kAreaCode, 3},
    {L::kExchange, 3},         {L::kLastFour, 4},       {L::kCity, 60},
    {L::kState, 60},           {L::kPhoneText, 60},     {L::kSpareText, 60},
    {L::kOnlineStorage, 60},   {L::kBaudText, 60},      {L::kHours, 60},
    {L::kPayRate, 60},         {L::kSupport, 60},       {L::kSoftwareName, 60},
    {L::kSoftwareVersion, 60}, {L::kSoftwareText, 60},  {L::kNetworks, 60},
    {L::kComment, 60},         {L::kComment + 61, 60},  {L::kComment + 122, 60},
    {L::kComment + 183, 60},   {L::kComment + 244, 60}, {L::kInfoBy, 60},
    {L::kAdFile, 12},
};

// A live listing whose every text is "Evil" followed by the hostile bytes (cut to the field),
// put into the record byte by byte, as a tool other than the door might have written it.
std::string HostileRecord() {
  ListingRecord base = SampleListing();
  base.RecordNumber = 1;
  ListingBytes bytes = EncodeListing(base);
  const std::string text = "Evil" + kHostile;
  for (const FieldAt& f : kTextFields) {
    const size_t length = std::min(text.size(), f.capacity);
    bytes[f.offset] = static_cast<uint8_t>(length);
    for (size_t i = 0; i < f.capacity; ++i) {
      bytes[f.offset + 1 + i] = i < length ? static_cast<uint8_t>(text[i]) : 0;
    }
  }
  return std::string(bytes.begin(), bytes.end());
}

// The control bytes left in `sent` once the door's own sequences (colours, cursor moves, line
// erase, the clear) and its line ends, form feeds and backspaces are taken out, as "\xNN" text.
std::string StrayControls(const std::string& sent) {
  static const std::regex kDoorSequences("\x1b\\[2J\x1b\\[H|\x1b\\[[0-9;]*[mHACDK]");
  const std::string rest = std::regex_replace(sent, kDoorSequences, "");
  std::string stray;
  for (unsigned char b : rest) {
    if (b == '\r' || b == '\n' || b == '\f' || b == '\b') continue;
    if (b < 32 || b == 127) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", b);
      stray += hex;
    }
  }
  return stray;
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class StoredTextTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    Call.LogonTime = clock_.SecondsSinceMidnight();
    GoRemote();
    WriteFileBytes(dir_ / kListingFileName, HostileRecord());
  }
};

struct Showing {
  const char* name;
  std::string keys;
  std::function<void()> run;
};

TEST_F(StoredTextTest, NoScreenSendsARecordsControlBytes) {
  const Showing kShowings[] = {
      {"card", " ",
       [] {
         ReadListing(Env.working_folder, 1, CurrentListing);
         ShowListingCard(CardEnding::kPausePrompt);
       }},
      {"browse", "n", BrowseListings},
      {"search by name", "cevil\rnq", SearchListings},
      {"delete's card", "evil\rN", DeleteListing},
      // The form, then the comment change that lists the five lines, then leaving unsaved.
      {"edit's form", "evil\rYM1\rXN", EditListing},
  };
  for (bool ansi : {true, false}) {
    for (uint8_t art : {0, 1}) {
      for (const Showing& s : kShowings) {
        SCOPED_TRACE(std::string(s.name) + (ansi ? ", ansi" : ", no ansi") +
                     (art ? ", art look" : ", plain look"));
        Call.AnsiEnabled = ansi;
        Call.UserName = "The Sysop";
        IsSysop = true;
        Colors.ExtendedAnsi = art;
        CardsShown = 0;
        line_->Feed(s.keys);
        ASSERT_EQ(-1, RunUntilEnd(s.run)) << "the door waited for more keys than typed";
        const std::string sent = TakeSent();
        EXPECT_EQ("", StrayControls(sent));
        // The board name is shown, its control bytes as dots, its glyph kept.
        EXPECT_NE(std::string::npos, sent.find("Evil" + kShown)) << sent;
        if (!ansi) {
          EXPECT_EQ(std::string::npos, sent.find('\x1b')) << "no ANSI, no escape";
        }
      }
    }
  }
}

TEST_F(StoredTextTest, EveryTextOfTheCardAndFormComesThroughFiltered) {
  Call.AnsiEnabled = false;
  Call.UserName = "The Sysop";
  IsSysop = true;
  ReadListing(Env.working_folder, 1, CurrentListing);
  ShowListingCard(CardEnding::kNothing);
  const std::string card = TakeSent();
  // Name, number, city, state, hours, baud, storage, networks, sysop, software, pay rate,
  // support, the five comments and the info-by: every text the card shows but the ad file.
  EXPECT_EQ(18, Count(card, "Evil" + kShown)) << card;
  EXPECT_EQ(1, Count(card, "Attached File  : Evil.[2J.]0")) << "the ad name, cut to 12";

  line_->Feed("evil\rYXN");
  ASSERT_EQ(-1, RunUntilEnd(EditListing));
  const std::string form = TakeSent();
  EXPECT_EQ("", StrayControls(form));
  // The confirming card, then the form: the card's texts but the info-by, which it has no row for.
  EXPECT_EQ(18 + 17, Count(form, "Evil" + kShown));

  // The listing itself keeps its bytes: showing it changed nothing in the file.
  EXPECT_EQ(HostileRecord(), ReadFileBytes(dir_ / kListingFileName));
}

TEST_F(StoredTextTest, ListFileHoldsNoControlBytesButItsLineEnds) {
  ExportList(Env.working_folder);
  const std::string list = ReadFileBytes(dir_ / "Bkeep.Lst");
  ASSERT_NE(std::string::npos, list.find("BBSName        : Evil" + kShown)) << list;
  std::string stray;
  for (size_t i = 0; i < list.size(); ++i) {
    const auto b = static_cast<unsigned char>(list[i]);
    const bool line_end =
        list.compare(i, 2, "\r\n") == 0 || (i > 0 && list.compare(i - 1, 2, "\r\n") == 0);
    if ((b < 32 || b == 127) && !line_end) stray += std::to_string(b) + " ";
  }
  EXPECT_EQ("", stray);
}

TEST(PrintableTextTest, ControlsBecomeDotsAndGlyphsStay) {
  std::string every;
  for (int b = 0; b < 256; ++b) every.push_back(static_cast<char>(b));
  const std::string shown = PrintableText(every);
  ASSERT_EQ(256u, shown.size());
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const char want = (b < 32 || b == 127) ? '.' : static_cast<char>(b);
    EXPECT_EQ(want, shown[b]);
  }
}

}  // namespace
}  // namespace bk
