// The listing card, the Continue prompt and the browse, driven through the fakes with real
// BrdKeep.Dat files.
#include "door/listings/listing_card.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/data/listing_db.h"
#include "door/data/listing_record.h"
#include "door/runtime/call_state.h"
#include "door/runtime/local_screen.h"
#include "tests/unit/door_test.h"
#include "tests/unit/listings/listing_card_fixture.h"

namespace bk::card_test {
namespace {

// Compares the whole byte stream, so a changed colour, space or line order fails, not only a
// changed word.
TEST_F(CardTest, CardLinesExactBytesWithAnsi) {
  GoRemote();
  CurrentListing = SampleListing();
  WriteCardLines(true);
  // Builds a plain row: label, white colon, value, and a line end in the value's colour. Rows with
  // several colours in the label or value are spelled out below.
  auto line = [](const std::string& label, const std::string& value) {
    return kField + label + kWhite + ": " + kValue + value + Eol(kValue);
  };
  // Comments are centred on 80 columns, with the half column dropped: "First line" has 10 letters,
  // so (80 - 10) / 2 = 35 blanks; "Third" has 5, so 75 / 2 gives 37.
  std::string expected =
      line("BBS Name       ", "Harbour Lights") + line("Number         ", "(813) 555-1234") +
      line("Nodes          ", "4") + kField + "City" + kWhite + ", " + kField + "State    " +
      kWhite + ": " + kValue + "Tampa" + kWhite + ", " + kValue + "FL" + Eol(kValue) +
      line("Hours          ", "24 hours") + line("Baud Range     ", "2400 - 14400") +
      line("Online Storage ", "300 MB") + kField + "Network" + kWhite + "(" + kField + "s" +
      kWhite + ")     " + kWhite + ": " + kValue + "FidoNet" + Eol(kValue) +
      line("Sysop Name     ", "Ann Smith") + line("BBS Software   ", "Wildcat 4.0") + kField +
      "Pay Rate" + kWhite + "(" + kField + "s" + kWhite + ")    " + kWhite + ": " + kValue +
      "$10 a year" + Eol(kValue) + line("System Support ", "IBM") + kField + "Comments       " +
      kWhite + ": " + Eol(kWhite) + kValue + std::string(35, ' ') + "First line" + Eol(kValue) +
      std::string(37, ' ') + "Third" + Eol(kValue) + kField + "Attached File  " + kWhite + ": " +
      kInput + "NEWS.ZIP" + Eol(kInput) + kField + "Info By        " + kWhite + ": " + kInput +
      "Joe Caller" + Eol(kInput);
  EXPECT_EQ(expected, TakeSent());

  // TakeSent emptied the buffer above, so this output is the second card's alone. With false the
  // Info By value comes in kValue instead of kInput.
  WriteCardLines(false);
  std::string browse = TakeSent();
  EXPECT_NE(std::string::npos,
            browse.find(kField + "Info By        " + kWhite + ": " + kValue + "Joe Caller"));
}

// One change to the sample listing and the single screen row it must produce.
struct ValueCase {
  const char* name;
  std::function<void(ListingRecord&)> change;
  int row;  // row of the local screen after a clear
  std::string text;
};

// Reads the rendered local screen instead of the sent bytes, so one expected text serves both the
// ANSI and the plain card.
TEST_F(CardTest, CardValuesAsTheScreenShowsThem) {
  // Row numbers hold for the sample's layout: the comments heading is on row 13, its two comments
  // on 14 and 15, and the ad on 16. A case that changes the number of comment rows moves
  // everything below them.
  const std::vector<ValueCase> cases = {
      {"fee shown when pay required", [](ListingRecord&) {}, 11, "Pay Rate(s)    : $10 a year"},
      {"pay required 2 is free", [](ListingRecord& l) { l.PayRequired = 2; }, 11,
       "Pay Rate(s)    : Free Access"},
      {"pay required 0 is free", [](ListingRecord& l) { l.PayRequired = 0; }, 11,
       "Pay Rate(s)    : Free Access"},
      {"no comments", [](ListingRecord& l) { l.Comment = {}; }, 13, "Comments       : None!"},
      {"only comment 3 centred",
       [](ListingRecord& l) {
         // Only the third of five comments is set, yet it is expected on row 14, directly under
         // the heading: empty comments take up no row. "Middle" has 6 letters, so (80 - 6) / 2 =
         // 37 blanks.
         l.Comment = {"", "", "Middle", "", ""};
       },
       14, std::string(37, ' ') + "Middle"},
      {"lower-case none is no ad", [](ListingRecord& l) { l.AdFile = "none"; }, 16,
       "Attached File  : None!"},
      {"empty ad name", [](ListingRecord& l) { l.AdFile = ""; }, 16, "Attached File  : None!"},
      {"ad name", [](ListingRecord&) {}, 16, "Attached File  : NEWS.ZIP"},
      {"city and state", [](ListingRecord&) {}, 4, "City, State    : Tampa, FL"},
      {"nodes as a number", [](ListingRecord& l) { l.Nodes = -7; }, 3, "Nodes          : -7"},
  };
  for (bool ansi : {true, false}) {
    for (const ValueCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (ansi ? " (ansi)" : " (no ansi)"));
      Call.AnsiEnabled = ansi;
      // The rows in the table count from a cleared screen; without this the card would land below
      // the previous one.
      ResetLocalScreen();
      // A fresh sample for each case keeps one case's change out of the next.
      CurrentListing = SampleListing();
      c.change(CurrentListing);
      WriteCardLines(true);
      EXPECT_EQ(c.text, Row(c.row));
    }
  }
}

TEST_F(CardTest, CardWithoutAnsiSendsNoEscape) {
  GoRemote();
  Call.AnsiEnabled = false;
  CurrentListing = SampleListing();
  WriteCardLines(true);
  std::string sent = TakeSent();
  EXPECT_EQ(std::string::npos, sent.find('\x1b'));
  // Position 0 also shows that WriteCardLines sends no clear of its own; that belongs to
  // ShowListingCard.
  EXPECT_EQ(0u,
            sent.find("BBS Name       : Harbour Lights\r\nNumber         : (813) 555-1234\r\n"));
}

TEST_F(CardTest, ShowListingCardCountsAndPauses) {
  GoRemote();
  CurrentListing = SampleListing();
  // Starts as the opposite of the expected answer, so kNext can only come from the call.
  ContinueAnswer answer = ContinueAnswer::kStop;
  RunWithKeys(" ", [&] { answer = ShowListingCard(CardEnding::kPausePrompt); });
  std::string sent = TakeSent();
  EXPECT_EQ(ContinueAnswer::kNext, answer);
  EXPECT_EQ(1, CardsShown);
  EXPECT_EQ(0u, sent.find(kWhite + "\x1b[2J")) << "the card starts with a clear";
  // The later searches start here because the centred comments already hold runs of 35 and 37
  // blanks, which would satisfy a search for 33 from the start of the card.
  size_t info = sent.find("Joe Caller");
  ASSERT_NE(std::string::npos, info);
  EXPECT_NE(std::string::npos, sent.find(std::string(33, ' '), info)) << "pause after 33 blanks";
  EXPECT_NE(std::string::npos, sent.find("PAUSE", info));
  EXPECT_EQ(std::string::npos, sent.find("Continue "));
}

TEST_F(CardTest, ShowListingCardWithContinueOnly) {
  GoRemote();
  // Without colour codes the last card row and the prompt form one unbroken string that can be
  // searched for.
  Call.AnsiEnabled = false;
  CurrentListing = SampleListing();
  ContinueAnswer answer = ContinueAnswer::kNext;
  RunWithKeys("n", [&] { answer = ShowListingCard(CardEnding::kContinuePrompt); });
  std::string sent = TakeSent();
  EXPECT_EQ(std::string::npos, sent.find("PAUSE"));
  EXPECT_NE(std::string::npos,
            sent.find("Info By        : Joe Caller\r\n\r\nContinue [Y/N/D/?] : No\r\n"));
  EXPECT_EQ(ContinueAnswer::kStop, answer);
}

TEST_F(CardTest, ShowListingCardWithNothingAfterIt) {
  GoRemote();
  Call.AnsiEnabled = false;
  CurrentListing = SampleListing();
  ContinueAnswer answer = ContinueAnswer::kStop;
  // No key is supplied, since this ending asks nothing of the caller.
  RunWithKeys("", [&] { answer = ShowListingCard(CardEnding::kNothing); });
  const std::string sent = TakeSent();
  EXPECT_EQ(ContinueAnswer::kNext, answer);
  EXPECT_EQ(1, CardsShown);
  const std::string last = "Info By        : Joe Caller\r\n";
  ASSERT_GE(sent.size(), last.size());
  EXPECT_EQ(last, sent.substr(sent.size() - last.size())) << "the card's lines and no prompt";
}

// A deleted record overrides the requested ending: the notice and its pause replace both the card
// and the Continue prompt, and the space answers that pause.
TEST_F(CardTest, DeletedListingShowsOnlyTheNoMatchesNotice) {
  GoRemote();
  Call.AnsiEnabled = false;
  CurrentListing = SampleListing();
  CurrentListing.Status = kStatusDeleted;
  // A count other than zero would reveal a reset as well as an increment.
  CardsShown = 2;
  ContinueAnswer answer = ContinueAnswer::kStop;
  RunWithKeys(" ", [&] { answer = ShowListingCard(CardEnding::kContinuePrompt); });
  std::string sent = TakeSent();
  EXPECT_EQ(ContinueAnswer::kNext, answer) << "the scan goes on past it";
  EXPECT_EQ(2, CardsShown);
  EXPECT_NE(std::string::npos, sent.find("No Matches Found"));
  EXPECT_EQ(std::string::npos, sent.find("BBS Name"));
  EXPECT_EQ(std::string::npos, sent.find("Continue"));
  EXPECT_EQ(1, Count(sent, "PAUSE")) << "the notice's own pause and no other";
}

// 32767 is the top of a signed 16-bit integer; the count must stay there instead of wrapping to a
// negative number.
TEST_F(CardTest, CardsShownStopsAtItsLargestValue) {
  GoRemote();
  CurrentListing = SampleListing();
  CardsShown = 32767;
  ShowListingCard(CardEnding::kNothing);
  EXPECT_EQ(32767, CardsShown);
}

TEST_F(CardTest, ContinuePromptAnswers) {
  GoRemote();
  Call.AnsiEnabled = false;
  CurrentListing = SampleListing();
  // Without an ad, D ends in the notice and no transfer starts, but the answer is still
  // kShowAgain.
  CurrentListing.AdFile = "none";
  struct Answer {
    const char* keys;
    ContinueAnswer answer;
    const char* sent;
  };
  // In "xN" the x is no valid answer: it is dropped without an echo and the prompt keeps waiting.
  // In "?y" the legend takes the place of a repeated prompt, and the y is echoed right after it.
  const Answer kAnswers[] = {
      {"y", ContinueAnswer::kNext, "\r\nContinue [Y/N/D/?] : Yes\r\n"},
      {"xN", ContinueAnswer::kStop, "\r\nContinue [Y/N/D/?] : No\r\n"},
      {"d", ContinueAnswer::kShowAgain,
       "\r\nContinue [Y/N/D/?] : Download\r\n\r\nNo ad available to download!\r\n"},
      {"?y", ContinueAnswer::kNext,
       "\r\nContinue [Y/N/D/?] : Menu\r\nY)es N)o D)ownload Ad ?)Menu : Yes\r\n"},
  };
  for (const Answer& a : kAnswers) {
    SCOPED_TRACE(a.keys);
    int64_t before = clock_.NowMs();
    ContinueAnswer answer = ContinueAnswer::kNext;
    RunWithKeys(a.keys, [&] { answer = ContinuePrompt(); });
    EXPECT_EQ(a.sent, TakeSent());
    EXPECT_EQ(a.answer, answer);
    // Only D has to let time pass, so that the caller can read the notice before the card is drawn
    // again.
    if (a.keys[0] == 'd') {
      EXPECT_GE(clock_.NowMs() - before, 1250) << "echo wait and notice";
    }
  }
}

TEST_F(CardTest, ContinuePromptColoursAndLegend) {
  GoRemote();
  CurrentListing = SampleListing();
  RunWithKeys("?y", [] { ContinuePrompt(); });
  std::string prompt = Eol("\x1b[0;37;40m") + kField + "Continue " + kWhite + "[" + kField + "Y" +
                       kWhite + "/" + kField + "N" + kWhite + "/" + kField + "D" + kWhite + "/" +
                       kField + "?" + kWhite + "] : " + kInput;
  std::string legend;
  // Each word keeps its trailing blank, so the pieces join into the same legend as the plain one:
  // Y)es N)o D)ownload Ad ?)Menu.
  for (auto [key, word] : std::vector<std::pair<std::string, std::string>>{
           {"Y", "es "}, {"N", "o "}, {"D", "ownload Ad "}, {"?", "Menu "}}) {
    legend += kLightCyan + key + kWhite + ")" + kCyan + word;
  }
  legend += kWhite + ": " + kInput;
  EXPECT_EQ(prompt + "Menu" + Eol(kInput) + legend + "Yes" + Eol(kInput), TakeSent());
}

TEST_F(CardTest, ContinueDownloadRunsTheAdTransfer) {
  GoRemote();
  Call.AnsiEnabled = false;
  CurrentListing = SampleListing();  // NEWS.ZIP
  ContinueAnswer answer = ContinueAnswer::kNext;
  // D, then ZModem at the protocol question
  RunWithKeys("dd", [&] { answer = ContinuePrompt(); });
  // These assertions stop the test before calls[0] or back() is used on an empty vector.
  ASSERT_EQ(1u, programs_.calls.size());
  const auto& args = programs_.calls[0].args;
  ASSERT_FALSE(args.empty());
  EXPECT_EQ("ADS\\NEWS.ZIP", args.back());
  // The card is shown again after a transfer too, just as after the no-ad notice.
  EXPECT_EQ(ContinueAnswer::kShowAgain, answer);
}

// With no whole record to show, the browse sends nothing at all, not even a clear.
TEST_F(CardTest, BrowseOfAnEmptyOrMissingDatabaseReturnsAtOnce) {
  GoRemote();
  RunWithKeys("", [] { BrowseListings(); });
  EXPECT_EQ("", TakeSent()) << "missing file";
  WriteDatabase({}, 100);  // a fragment only
  RunWithKeys("", [] { BrowseListings(); });
  EXPECT_EQ("", TakeSent()) << "no whole record";
}

TEST_F(CardTest, BrowseSkipsDeletedAndFollowsTheAnswers) {
  GoRemote();
  Call.AnsiEnabled = false;
  // The 700 bytes after the fourth record must not turn up as a fifth listing.
  WriteDatabase({Named("One"), Named("Gone", kStatusDeleted), Named("Three"), Named("Four")}, 700);
  struct Run {
    const char* keys;
    std::vector<std::string> shown;
  };
  // In "ddyyn" each d redraws One, giving three cards, then y moves to Three, y to Four, and n
  // stops. Both d keys are taken at the Continue prompt, as these listings have no ad and so no
  // protocol question. A y on Four ends the browse.
  const Run kRuns[] = {
      {"yyy", {"One", "Three", "Four"}},
      {"yn", {"One", "Three"}},
      {"n", {"One"}},
      {"ddyyn", {"One", "One", "One", "Three", "Four"}},
      {"yyd?y", {"One", "Three", "Four", "Four"}},
  };
  for (const Run& r : kRuns) {
    SCOPED_TRACE(r.keys);
    RunWithKeys(r.keys, [] { BrowseListings(); });
    std::string sent = TakeSent();
    EXPECT_EQ(r.shown, CardNames(sent));
    // Deleted records are passed over silently, without the notice and pause that ShowListingCard
    // gives them.
    EXPECT_EQ(std::string::npos, sent.find("PAUSE"));
  }
}

TEST_F(CardTest, BrowseDownloadOnTheLastListingShowsItAgain) {
  GoRemote();
  Call.AnsiEnabled = false;
  WriteDatabase({Named("One"), SampleListing()});  // the last one has NEWS.ZIP
  RunWithKeys("yddy", [] { BrowseListings(); });   // D, ZModem, then Y
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ((std::vector<std::string>{"One", "Harbour Lights", "Harbour Lights"}),
            CardNames(TakeSent()));
  ASSERT_EQ(1u, programs_.calls.size());
  EXPECT_EQ("ADS\\NEWS.ZIP", programs_.calls[0].args.back());
}

// Browse cards match WriteCardLines(false) in colour and, unlike those of ShowListingCard, do not
// add to CardsShown.
TEST_F(CardTest, BrowseCardsUseTheDescriptionColourAndLeaveTheCountAlone) {
  GoRemote();
  WriteDatabase({Named("One")});
  CardsShown = 5;
  RunWithKeys("y", [] { BrowseListings(); });
  std::string sent = TakeSent();
  EXPECT_NE(std::string::npos,
            sent.find(kField + "Info By        " + kWhite + ": " + kValue + "Joe Caller"));
  EXPECT_EQ(5, CardsShown);
}

TEST_F(CardTest, BrowseOfOnlyDeletedListingsOnlyClears) {
  GoRemote();
  Call.AnsiEnabled = false;
  WriteDatabase({Named("A", kStatusDeleted), Named("B", kStatusDeleted)});
  RunWithKeys("", [] { BrowseListings(); });
  // Without ANSI a clear is sent as a form feed. No card, notice or prompt may appear between or
  // after the two.
  EXPECT_EQ("\f\f", TakeSent());
}

TEST_F(CardTest, BrowseEndingOnADeletedListingLeavesAnEmptyScreen) {
  Call.AnsiEnabled = true;
  WriteDatabase({Named("One"), Named("Gone", kStatusDeleted)});
  GoRemote();
  RunWithKeys("y", [] { BrowseListings(); });
  // One's card was on these rows when y was typed, so blank rows prove that the screen was cleared
  // after that answer.
  for (int row = 1; row <= 23; ++row) EXPECT_EQ("", Row(row)) << "row " << row;
}

}  // namespace
}  // namespace bk::card_test
