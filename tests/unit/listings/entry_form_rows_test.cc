// The entry form over a listing it is given: the labels whose brackets and commas are drawn in
// white, and the changes landing in that listing rather than in CurrentListing.
#include <gtest/gtest.h>

#include <string>

#include "door/data/color_scheme.h"
#include "door/data/listing_db.h"
#include "door/listings/entry_form.h"
#include "tests/unit/listings/entry_form_fixture.h"

namespace bk::form_test {
namespace {

// Colour sequences of the default scheme, written out.
const std::string kLetter = "\x1b[0;1;35;40m";  // prompt letter, light magenta
const std::string kAccent = "\x1b[0;31;40m";    // accent, red
const std::string kField = "\x1b[0;36;40m";     // description field, cyan
const std::string kWhite = "\x1b[0;1;37;40m";
const std::string kValue = "\x1b[0;1;36;40m";  // description, light cyan
std::string Eol(const std::string& restore) { return "\x1b[0;37;40m\r\n" + restore; }
std::string Lead(char letter) { return kLetter + letter + kAccent + "> "; }

using EntryFormRowsTest = ListingFileTest;

TEST_F(EntryFormRowsTest, LabelPunctuationIsWhiteAndTheGivenListingIsShown) {
  GoRemote();
  ListingRecord shown = Listing("Shown Board", "Joe Caller");
  CurrentListing = Listing("Not This One", "Joe Caller");
  ShowEntryForm(shown);
  const std::string sent = TakeSent();
  const std::string lines[] = {
      Lead('A') + kField + "BBS Name       " + kWhite + ": " + kValue + "Shown Board" + Eol(kValue),
      Lead('D') + kField + "City" + kWhite + ", " + kField + "State    " + kWhite + ": " + kValue +
          "Tampa" + kWhite + ", " + kValue + "FL" + Eol(kValue),
      Lead('H') + kField + "Network" + kWhite + "(" + kField + "s" + kWhite + ")     " + kWhite +
          ": " + kValue + "FidoNet" + Eol(kValue),
      Lead('K') + kField + "Pay Rate" + kWhite + "(" + kField + "s" + kWhite + ")    " + kWhite +
          ": " + kValue + "$10 a year" + Eol(kValue),
      Lead('M') + kField + "Comments       " + kWhite + ": " + Eol(kWhite) + kValue,
  };
  for (const std::string& line : lines) {
    EXPECT_NE(std::string::npos, sent.find(line)) << line;
  }
  EXPECT_EQ(std::string::npos, sent.find("Not This One"));
}

TEST_F(EntryFormRowsTest, ChangesGoToTheGivenListingAndTheStoreSavesIt) {
  WriteDatabase({Listing("One", "Joe Caller")});
  CurrentListing = Listing("Untouched", "Joe Caller");
  ListingRecord edited = Listing("Before", "Joe Caller");
  edited.RecordNumber = 1;
  ListingRecord saved;
  FormStore store;
  store.save = [&] { saved = edited; };
  bool said_yes = false;
  // N replaces the ad: protocol A, then the new ad's name, which the upload writes at once.
  ASSERT_EQ(-1, RunWithKeys("AAfter\rDSalem\rOR\rKNNYanews.zip\rXY",
                            [&] { said_yes = EditListingForm(edited, store); }));
  EXPECT_TRUE(said_yes);
  EXPECT_EQ("After", edited.BoardName);
  EXPECT_EQ("Salem", edited.City);
  EXPECT_EQ("OR", edited.State);
  EXPECT_EQ(0, edited.PayRequired);
  EXPECT_EQ("NEWS.ZIP", edited.AdFile);
  EXPECT_EQ("NEWS.ZIP", Record(1).Text(L::kAdFile));
  EXPECT_EQ("After", saved.BoardName);
  EXPECT_EQ("Untouched", CurrentListing.BoardName);
  EXPECT_EQ(1, CurrentListing.PayRequired);
  EXPECT_EQ("", CurrentListing.AdFile);
}

}  // namespace
}  // namespace bk::form_test
