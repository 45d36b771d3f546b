// The search menu and its nine criteria over real BrdKeep.Dat files, in both looks and without
// ANSI.
#include "door/listings/search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/data/color_scheme.h"
#include "door/runtime/local_screen.h"
#include "door/runtime/serial_port.h"
#include "tests/unit/listings/listing_card_fixture.h"

namespace bk::card_test {
namespace {

ListingRecord Board(const std::string& name, const std::string& area, const std::string& exchange,
                    const std::string& city, const std::string& state, int16_t nodes,
                    int32_t min_baud, int32_t max_baud, const std::string& software) {
  ListingRecord l = SampleListing();
  l.BoardName = name;
  l.AreaCode = area;
  l.Exchange = exchange;
  l.City = city;
  l.State = state;
  l.Nodes = nodes;
  l.MinBaud = min_baud;
  l.MaxBaud = max_baud;
  l.SoftwareName = software;
  l.SoftwareText = software + " 1.0";
  return l;
}

// A listing as a deletion leaves it.
ListingRecord Deleted() {
  ListingRecord l;
  l.AreaCode = "111";
  l.Exchange = "111";
  l.LastFour = "0000";
  l.Nodes = 1;
  l.MinBaud = 300;
  l.MaxBaud = 300;
  l.SoftwareText = "Gone 1.0";
  l.Status = kStatusDeleted;
  return l;
}

class SearchTest : public CardTest {
 protected:
  void SetUp() override {
    CardTest::SetUp();
    GoRemote();
  }

  void WriteBoards() {
    ListingRecord charlie =
        Board("Charlie", "381", "081", "St. Petersburg", "FL", 3, 9600, 14400, "Maximus");
    charlie.SysopName = "Carl Wildcat";
    charlie.SoftwareText = "Maximus Wildcat";
    WriteDatabase({
        Board("Alpha", "813", "555", "Tampa", "FL", 4, 300, 2400, "Wildcat"),
        Board("Bravo", "818", "381", "TAMPA", "Florida", 5, 2400, 14400, "PCBoard"),
        charlie,
        Board("Extraordinary Systems", "913", "222", "Miami", "FL", 1, 14400, 2400, "Opus"),
        Deleted(),
    });
  }

  // Runs the search menu with the caller's keys (Q is added) and returns what was sent.
  std::string Search(const std::string& keys) {
    RunWithKeys(keys + "q", [] { SearchListings(); });
    return TakeSent();
  }
};

struct CriterionCase {
  std::string keys;  // menu key, entry and the answers to the cards and notices
  std::vector<std::string> shown;
  int notices;  // "No Matches Found" texts
};

TEST_F(SearchTest, EveryCriterionFindsWhatItShould) {
  Call.AnsiEnabled = false;
  WriteBoards();
  const CriterionCase kCases[] = {
      {"a81\ryyy", {"Alpha", "Bravo", "Charlie"}, 0},
      {"a81\ryn", {"Alpha", "Bravo"}, 0},  // N ends the scan
      // D and ZModem send the ad, then the same card comes again, the last one too.
      {"a81\rddyyy", {"Alpha", "Alpha", "Bravo", "Charlie"}, 0},
      {"a81\ryyddy", {"Alpha", "Bravo", "Charlie", "Charlie"}, 0},
      {"a1\ryyyy ", {"Alpha", "Bravo", "Charlie", "Extraordinary Systems"}, 1},
      {"a11\r ", {}, 1},  // the deleted record alone: its notice, and it counts as a hit
      {"b38\ry", {"Bravo"}, 0},
      {"b08\ry", {"Charlie"}, 0},
      {"cRAV\ry", {"Bravo"}, 0},
      {"cextraordinaQ\ry", {"Extraordinary Systems"}, 0},  // the 12th character is not taken
      {"csystems!\r ", {}, 1},
      {"dWILDCAT\ry", {"Charlie"}, 0},
      {"etamp\ryy", {"Alpha", "Bravo"}, 0},
      {"est. p\ry", {"Charlie"}, 0},
      {"ffl\ryyyy", {"Alpha", "Bravo", "Charlie", "Extraordinary Systems"}, 0},
      {"g4\ryy", {"Alpha", "Bravo"}, 0},
      {"g-5\r4\ryy", {"Alpha", "Bravo"}, 0},  // a negative count is asked again
      {"g1234\r ", {}, 1},                    // taken as 123
      {"g1\ryyyy ", {"Alpha", "Bravo", "Charlie", "Extraordinary Systems"}, 1},
      {"h2400\ryy", {"Alpha", "Bravo"}, 0},
      {"h116000\r999999\r2400\ryy", {"Alpha", "Bravo"}, 0},
      {"h-14400\r300\ry ", {"Alpha"}, 1},  // a negative speed is asked again
      {"h115999\r ", {}, 1},
      {"h300\ry ", {"Alpha"}, 1},
      {"iwildcat\ry", {"Alpha"}, 0},
  };
  for (const CriterionCase& c : kCases) {
    SCOPED_TRACE(c.keys);
    std::string sent = Search(c.keys);
    EXPECT_EQ(c.shown, CardNames(sent));
    EXPECT_EQ(c.notices, Count(sent, "No Matches Found"));
    EXPECT_EQ(2, Count(sent, "Search For : ")) << "back on the menu after the search";
  }
}

TEST_F(SearchTest, SpeedSearchOverOnlyDeletedRecordsAddsTheClosingNotice) {
  Call.AnsiEnabled = false;
  WriteDatabase({Deleted(), Deleted()});
  EXPECT_EQ(3, Count(Search("h300\r   "), "No Matches Found"));
  EXPECT_EQ(2, Count(Search("g1\r  "), "No Matches Found"));
}

TEST_F(SearchTest, QuitEntriesReturnWithoutAScan) {
  Call.AnsiEnabled = false;
  WriteBoards();
  for (std::string keys : {"a\r", "a0\r", "b0\r", "c\r", "d\r", "e\r", "f\r", "g\r", "g0\r",
                           "gabc\r", "h\r", "h0\r", "i\r"}) {
    SCOPED_TRACE(keys);
    std::string sent = Search(keys);
    EXPECT_EQ(0, Count(sent, "No Matches Found"));
    EXPECT_EQ(0, Count(sent, "BBS Name"));
    EXPECT_EQ(2, Count(sent, "Search For : "));
  }
}

TEST_F(SearchTest, EmptyMissingAndFragmentDatabasesScanCleanly) {
  Call.AnsiEnabled = false;
  EXPECT_EQ(1, Count(Search("ca\r "), "No Matches Found")) << "missing file";
  WriteDatabase({}, 1324);
  EXPECT_EQ(1, Count(Search("ca\r "), "No Matches Found")) << "fragment only";
  WriteDatabase({Board("Alpha", "813", "555", "Tampa", "FL", 4, 300, 2400, "Wildcat")}, 1000);
  std::string sent = Search("ca\ry");
  EXPECT_EQ(std::vector<std::string>{"Alpha"}, CardNames(sent));
  EXPECT_EQ(0, Count(sent, "No Matches Found"));
}

TEST_F(SearchTest, ContinueAnswersSteerTheScan) {
  Call.AnsiEnabled = false;
  WriteBoards();
  // N ends the search after the first card; D on a listing without an ad shows it again, also on
  // the first and on the last record.
  EXPECT_EQ(std::vector<std::string>{"Alpha"}, CardNames(Search("ffl\rn")));
  ListingRecord first = Board("First", "813", "555", "Tampa", "FL", 4, 300, 2400, "Wildcat");
  first.AdFile = "";
  ListingRecord last = first;
  last.BoardName = "Last";
  WriteDatabase({first, last});
  std::string sent = Search("etampa\rdyddy");
  EXPECT_EQ((std::vector<std::string>{"First", "First", "Last", "Last", "Last"}), CardNames(sent));
  EXPECT_EQ(3, Count(sent, "No ad available to download!"));
}

TEST_F(SearchTest, OnlyTheNoticePauses) {
  Call.AnsiEnabled = false;
  WriteBoards();
  std::string sent = Search("ctamp\r ");
  // The plain notice stays under what was on the screen and pauses once.
  EXPECT_NE(std::string::npos,
            sent.find("\r\n\r\n" + std::string(32, ' ') + "No Matches Found\r\n[ ] PAUSE [ ]"));
  sent = Search("etamp\ryy");
  EXPECT_EQ(0, Count(sent, "PAUSE"));
}

TEST_F(SearchTest, PlainMenuOnTheScreen) {
  RunWithKeys("q", [] { SearchListings(); });
  const std::string indent(18, ' ');
  EXPECT_EQ("", Row(1));
  EXPECT_EQ("", Row(2));
  EXPECT_EQ(indent + "\xC9" + std::string(40, '\xCD') + "\xBB", Row(3));
  const char* kItems[][2] = {{"A", "AreaCode"},
                             {"B", "Exchange"},
                             {"C", "Board Name"},
                             {"D", "SysOp Name"},
                             {"E", "City"},
                             {"F", "State"},
                             {"G", "Nodes"},
                             {"H", "Baud"},
                             {"I", "Software"},
                             {"?", "This Menu"},
                             {"Q", "Quit to Main Menu"}};
  for (int i = 0; i < 11; ++i) {
    std::string text = kItems[i][1];
    text.resize(24, ' ');
    EXPECT_EQ(indent + "\xBA" + std::string(8, ' ') + " <" + kItems[i][0] + "> -  " + text + "\xBA",
              Row(4 + i));
  }
  EXPECT_EQ(indent + "\xC8" + std::string(40, '\xCD') + "\xBC", Row(15));
  EXPECT_EQ("", Row(16));
  EXPECT_EQ(std::string(24, ' ') + "Search For : Quit", Row(17));
  // Colour roles of the default scheme: box 5, accent 4, letter 13, white, description 1.
  struct CellCase {
    int col, row;
    uint8_t attr;
  };
  for (const CellCase& c :
       {CellCase{19, 3, 5}, CellCase{60, 3, 5}, CellCase{19, 4, 5}, CellCase{28, 4, 4},
        CellCase{29, 4, 4}, CellCase{30, 4, 13}, CellCase{31, 4, 4}, CellCase{33, 4, 15},
        CellCase{36, 4, 1}, CellCase{59, 4, 1}, CellCase{60, 4, 5}, CellCase{25, 17, 13},
        CellCase{36, 17, 15}}) {
    SCOPED_TRACE(std::to_string(c.col) + "," + std::to_string(c.row));
    EXPECT_EQ(c.attr, LocalScreen.At(c.col, c.row).attr);
  }
}

TEST_F(SearchTest, MenuKeysAndEchoes) {
  Call.AnsiEnabled = false;
  std::string sent = Search("xz?");
  EXPECT_NE(std::string::npos, sent.find("Search For : Show Menu\r\n"));
  EXPECT_NE(std::string::npos, sent.find("Search For : Quit\r\n"));
  EXPECT_EQ(2, Count(sent, "Search For : "));
  EXPECT_EQ(0, Count(sent, "\x1b"));
}

TEST_F(SearchTest, ArtMenuLeavesTheCursorForTheKey) {
  Colors.ExtendedAnsi = 1;
  std::string sent = Search("");
  EXPECT_NE(std::string::npos, sent.find("\x1b[18;38H\x1b[0;1;37;47mQuit"));
  EXPECT_EQ(0, Count(sent, "Search For"));
}

struct PromptCase {
  char key;
  int indent;
  std::string plain;
  std::string quit;
  std::string art;
  int column;
};

const PromptCase kPrompts[] = {
    {'A', 18, "Enter areacode to search for ", "0 to quit", "Enter areacode to search for ", 22},
    {'B', 18, "Enter exchange to search for ", "0 to quit", "Enter exchange to search for ", 22},
    {'C', 12, "Enter string for board name search", "ENTER to quit",
     "Enter string for board name search ", 15},
    {'D', 16, "Enter string for sysop search ", "ENTER to quit", "Enter string for sysop search ",
     15},
    {'E', 18, "Enter string for city search ", "ENTER to quit", "Enter string for city search ",
     15},
    {'F', 18, "Enter string for state search ", "ENTER to quit", "Enter string for state search ",
     15},
    {'G', 12, "Enter LEAST number of nodes to search for ", "0 to quit",
     "Enter LEAST number of nodes to search for ", 15},
    {'H', 15, "Enter LOWEST baudrate to search for ", "0 to quit",
     "Enter LOWEST baudrate to search for ", 18},
    {'I', 14, "Enter string for software search", "ENTER to quit",
     "Enter string for software search ", 15},
};

TEST_F(SearchTest, PlainPromptsExactBytes) {
  for (const PromptCase& p : kPrompts) {
    SCOPED_TRACE(std::string(1, p.key));
    std::string sent = Search(std::string(1, p.key) + "\r");
    std::string prompt = kField + std::string(p.indent, ' ') + p.plain + kWhite + "(" + kField +
                         p.quit + kWhite + ") : " + kInput;
    // Echo, clear, two line ends, then the prompt.
    size_t at = sent.find(prompt);
    ASSERT_NE(std::string::npos, at);
    EXPECT_NE(std::string::npos, sent.rfind("\x1b[2J", at));
    EXPECT_EQ(Eol(kWhite) + Eol(kWhite),
              sent.substr(at - 2 * Eol(kWhite).size(), 2 * Eol(kWhite).size()));
  }
}

TEST_F(SearchTest, OutOfRangeNumbersAskAgain) {
  Call.AnsiEnabled = false;
  WriteBoards();
  // Only digits are typed in, and a minus first: three digits can never be above the range for
  // the nodes, a negative count is below it. The minus takes one of the three places.
  std::string sent = Search("g1a2b3\r ");
  EXPECT_EQ(1, Count(sent, "Enter LEAST number of nodes to search for "));
  EXPECT_NE(std::string::npos, sent.find("(0 to quit) : 123\r\n"));
  sent = Search("g-1a2b3\r123\r ");
  EXPECT_EQ(2, Count(sent, "Enter LEAST number of nodes to search for "));
  EXPECT_NE(std::string::npos, sent.find("(0 to quit) : -12\r\n"));
  EXPECT_NE(std::string::npos, sent.find("(0 to quit) : 123\r\n"));
  sent = Search("h116000\r999999\r115999\r ");
  EXPECT_EQ(3, Count(sent, "Enter LOWEST baudrate to search for "));
  EXPECT_EQ(1, Count(sent, "No Matches Found"));
  sent = Search("gabcd\r");  // no letter is taken: the empty entry is 0, which ends the search
  EXPECT_EQ(1, Count(sent, "Enter LEAST number of nodes to search for "));
  EXPECT_NE(std::string::npos, sent.find("(0 to quit) : \r\n"));
}

TEST_F(SearchTest, ArtPromptsOnRowFive) {
  Colors.ExtendedAnsi = 1;
  for (const PromptCase& p : kPrompts) {
    SCOPED_TRACE(std::string(1, p.key));
    // The caller types one character and then waits: the screen is taken at the door's first
    // wait with every key read, while the prompt box is up.
    Cells shown;
    bool taken = false;
    clock_.on_wait = [&] {
      if (!taken && line_->incoming.empty() && !ReceiveReady()) {
        shown = LocalScreen;
        taken = true;
      }
    };
    line_->Feed(std::string(1, p.key) + "5");
    EXPECT_EQ(0, RunUntilEnd([] { SearchListings(); })) << "ends at the idle limit";
    clock_.on_wait = nullptr;
    ASSERT_TRUE(taken);
    const std::string text = p.art + "\xAF\xAF\xAF ";
    EXPECT_EQ(text, shown.RowText(5).substr(p.column - 1, text.size()));
    for (size_t i = 0; i < text.size(); ++i) {
      EXPECT_EQ(1 + 16 * 7, shown.At(p.column + static_cast<int>(i), 5).attr);
    }
    const int typed = p.column + static_cast<int>(text.size());
    EXPECT_EQ('5', shown.At(typed, 5).ch);
    EXPECT_EQ(15 + 16 * 7, shown.At(typed, 5).attr);
    EXPECT_EQ(typed + 1, shown.cursor_col);
    EXPECT_EQ(5, shown.cursor_row);
    TakeSent();
    ResetLocalScreen();
  }
}

TEST_F(SearchTest, ArtLookSearchShowsCardsAndTheArtNotice) {
  Colors.ExtendedAnsi = 1;
  WriteBoards();
  std::string sent = Search("ctamp\r ");
  EXPECT_EQ(1, Count(sent, "Sorry...  No Matches Found !"));
  sent = Search("hl\r");  // the number prompt takes no letters: an empty entry is 0
  EXPECT_EQ(0, Count(sent, "No Matches Found"));
  sent = Search("h2400\ryy");
  EXPECT_EQ(2, Count(sent, "BBS Name       "));
  EXPECT_EQ(0, Count(sent, "No Matches Found"));
}

TEST_F(SearchTest, WithoutAnsiNothingButText) {
  Call.AnsiEnabled = false;
  WriteBoards();
  std::string sent = Search("h2400\ryy") + Search("cnothing\r ") + Search("a1\ryyyy ");
  EXPECT_EQ(std::string::npos, sent.find('\x1b'));
  EXPECT_EQ(6, Count(sent, "BBS Name       : "));
}

TEST_F(SearchTest, SearchLeavesTheDatabaseAsItWas) {
  Call.AnsiEnabled = false;
  WriteBoards();
  const std::string before = ReadFileBytes(dir_ / kListingFileName);
  Search("a1\rddyyyy ");  // D on Alpha downloads its ad (ZModem), then shows it again
  EXPECT_EQ(1u, programs_.calls.size());
  EXPECT_EQ(before, ReadFileBytes(dir_ / kListingFileName));
}

}  // namespace
}  // namespace bk::card_test
