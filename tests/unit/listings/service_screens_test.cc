// The listings' Internet services on the door's screens: the card's rows, the form's row and its
// questions, the add's questions, the address search and the SyncTERM directory of the list
// download, driven through the fakes with real BrdKeep.Dat and BrdKeep.Svc files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "door/base/text.h"
#include "door/data/color_scheme.h"
#include "door/data/listing_db.h"
#include "door/data/services_store.h"
#include "door/listings/add_listing.h"
#include "door/listings/edit_delete.h"
#include "door/listings/entry_form.h"
#include "door/listings/list_download.h"
#include "door/listings/listing_card.h"
#include "door/listings/search.h"
#include "door/listings/service_rows.h"
#include "door/runtime/call_state.h"
#include "door/runtime/environment.h"
#include "tests/unit/listings/entry_form_fixture.h"
#include "tests/unit/listings/listing_card_fixture.h"

namespace bk::card_test {
namespace {

namespace fs = std::filesystem;

ListingServices TelnetAndSsh(const std::string& host) {
  ListingServices s;
  s.telnet_host = host;
  s.ssh_host = host;
  s.ssh_port = 2222;
  return s;
}

class ServiceScreensTest : public CardTest {
 protected:
  void SetUp() override {
    CardTest::SetUp();
    SetInternetRows(true);
  }
  // Writes the records, then each one's services (an empty entry saves none).
  void WriteList(const std::vector<ListingRecord>& records,
                 const std::vector<ListingServices>& services) {
    WriteDatabase(records);
    for (size_t i = 0; i < services.size(); ++i) {
      ListingRecord l = records[i];
      l.RecordNumber = static_cast<int16_t>(i + 1);
      if (!services[i].Empty()) {
        ASSERT_TRUE(WriteServices(dir_.string(), l, services[i]));
      }
    }
  }
  static ListingRecord NoNumber(const std::string& name) {
    ListingRecord l = Named(name);
    l.AreaCode = l.Exchange = l.LastFour = "";
    l.PhoneText = "() -";
    return l;
  }
  // The card of record n, as the caller was sent it.
  std::string CardOf(int16_t n) {
    ReadListing(Env.working_folder, n, CurrentListing);
    TakeSent();
    WriteCardLines(true);
    return TakeSent();
  }
};

std::string Line(const std::string& label, const std::string& value) {
  return kField + label + kWhite + ": " + kValue + value + Eol(kValue);
}
// A service's line, ending with a state that no finding is behind.
std::string UncheckedLine(const std::string& label, const std::string& value) {
  return kField + label + kWhite + ": " + kValue + value + "  " + kField + "not checked" +
         Eol(kField);
}

TEST_F(ServiceScreensTest, CardPutsTheWaysInFirstAndLeavesOutAMissingNumber) {
  GoRemote();
  ListingServices s = TelnetAndSsh("bbs.example.com");
  s.web = "https://bbs.example.com/";
  s.email = "ann@example.com";
  WriteList({NoNumber("Harbour Lights")}, {s});
  const std::string expected =
      Line("BBS Name       ", "Harbour Lights") +
      UncheckedLine("Telnet         ", "bbs.example.com:23") +
      UncheckedLine("SSH            ", "bbs.example.com:2222") + Line("Nodes          ", "4") +
      kField + "City" + kWhite + ", " + kField + "State    " + kWhite + ": " + kValue + "Tampa" +
      kWhite + ", " + kValue + "FL" + Eol(kValue) + Line("Hours          ", "24 hours") +
      Line("Baud Range     ", "2400 - 14400") + Line("Online Storage ", "300 MB") + kField +
      "Network" + kWhite + "(" + kField + "s" + kWhite + ")     " + kWhite + ": " + kValue +
      "FidoNet" + Eol(kValue) + Line("Sysop Name     ", "Ann Smith") +
      Line("BBS Software   ", "Wildcat 4.0") + kField + "Pay Rate" + kWhite + "(" + kField + "s" +
      kWhite + ")    " + kWhite + ": " + kValue + "$10 a year" + Eol(kValue) +
      Line("System Support ", "IBM") +
      UncheckedLine("Web            ", "https://bbs.example.com/") +
      Line("E-mail         ", "ann@example.com") + kField + "Comments       " + kWhite + ": " +
      Eol(kWhite) + kValue + std::string(35, ' ') + "First line" + Eol(kValue) +
      std::string(37, ' ') + "Third" + Eol(kValue) + kField + "Attached File  " + kWhite + ": " +
      kInput + "None!" + Eol(kInput) + kField + "Info By        " + kWhite + ": " + kInput +
      "Joe Caller" + Eol(kInput);
  // The card has one layout for both looks.
  for (int extended : {0, 1}) {
    SCOPED_TRACE(extended);
    Colors.ExtendedAnsi = static_cast<uint8_t>(extended);
    EXPECT_EQ(expected, CardOf(1));
  }
}

TEST_F(ServiceScreensTest, CardWithoutShownServicesIsTheCardOfOld) {
  GoRemote();
  WriteList({Named("One"), Named("Two")}, {});
  SetInternetRows(false);
  const std::string old = CardOf(2);
  ASSERT_EQ(std::string::npos, old.find("Telnet"));
  ListingRecord other = Named("Someone Else");
  other.RecordNumber = 2;
  ListingRecord two = Named("Two");
  two.RecordNumber = 2;
  struct Case {
    const char* name;
    bool rows;
    const ListingRecord* saved_for;  // the board record 2's services were saved for, or none
  };
  const Case cases[] = {
      {"rows off", false, &two},
      {"no services saved", true, nullptr},
      {"a row of another board", true, &other},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ForgetServices(dir_.string(), 2);
    if (c.saved_for != nullptr) {
      ASSERT_TRUE(WriteServices(dir_.string(), *c.saved_for, TelnetAndSsh("x.example.com")));
    }
    SetInternetRows(c.rows);
    EXPECT_EQ(old, CardOf(2));
  }
}

TEST_F(ServiceScreensTest, ACrowdedCardSharesLinesAndStaysInItsArea) {
  GoRemote();
  Call.AnsiEnabled = false;
  const std::string far_host = std::string(30, 'f') + ".example.net";
  ListingServices all;
  all.telnet_host = all.ssh_host = all.rlogin_host = "bbs.net";
  all.web = "http://bbs.net/";
  all.email = "sysop@bbs.net";
  ListingServices apart = all;
  apart.ssh_host = "ssh.bbs.net";
  ListingServices far = all;
  far.ssh_host = far_host;
  far.rlogin_host = far_host + ".x";
  ListingServices only_telnet;
  only_telnet.telnet_host = std::string(40, 'a') + "." + std::string(40, 'b') + ".net";
  struct Case {
    const char* name;
    int comments;
    ListingServices services;
    std::vector<std::string> shown;      // lines the card has
    std::vector<std::string> not_shown;  // labels it has not
  };
  const Case cases[] = {
      // Every service, five comments and a number: everything shares.
      {"crowded",
       5,
       all,
       {"Internet       : bbs.net (telnet 23, ssh 22, rlogin 513)\r\n",
        "Number, Nodes  : (813) 555-1234, 4\r\n",
        "Web, E-mail    : http://bbs.net/, sysop@bbs.net\r\n"},
       {"Number         :", "Nodes          :", "Telnet         :", "Web            :"}},
      {"crowded, ways on several hosts",
       5,
       apart,
       {"Internet       : telnet bbs.net:23, ssh ssh.bbs.net:22, rlogin bbs.net:513\r\n",
        "Number, Nodes  : (813) 555-1234, 4\r\n"},
       {"Nodes          :"}},
      // Two lines too many: the web address and e-mail share, each way keeps its line.
      {"two comments",
       2,
       all,
       {"Telnet         : bbs.net:23  not checked\r\n",
        "RLogin         : bbs.net:513  not checked\r\n", "Number         : (813) 555-1234\r\n",
        "Nodes          : 4\r\n", "Web, E-mail    : http://bbs.net/, sysop@bbs.net\r\n"},
       {"Internet", "Number, Nodes"}},
      // Ways too wide to share a line keep theirs; the number goes beside the nodes instead.
      {"wide ways",
       3,
       far,
       {"SSH            : " + far_host + ":22  not checked\r\n",
        "Number, Nodes  : (813) 555-1234, 4\r\n",
        "Web, E-mail    : http://bbs.net/, sysop@bbs.net\r\n"},
       {"Internet", "..."}},
      // A card with room keeps a line a way; an address too wide for the line with its state is
      // cut short, its port kept.
      {"roomy",
       2,
       only_telnet,
       {"Telnet         : " + std::string(40, 'a') + "." + std::string(2, 'b') +
            "...:23  not checked\r\n",
        "Number         : (813) 555-1234\r\n"},
       {"Internet", "Number, Nodes"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListingRecord l = Named("Crowded");
    for (int i = 0; i < 5; ++i) l.Comment[i] = i < c.comments ? "comment " + IntToText(i) : "";
    WriteList({l}, {c.services});
    // The card has one layout for both looks.
    for (int extended : {0, 1}) {
      SCOPED_TRACE(extended);
      Colors.ExtendedAnsi = static_cast<uint8_t>(extended);
      const std::string card = CardOf(1);
      for (const std::string& line : c.shown) {
        EXPECT_NE(std::string::npos, card.find(line)) << line << "\n" << card;
      }
      for (const std::string& label : c.not_shown) {
        EXPECT_EQ(std::string::npos, card.find(label)) << label << "\n" << card;
      }
      // With the blank line and the Continue prompt under it, the card fits the 23 rows above
      // the sysop's status lines.
      EXPECT_GE(21, Count(card, "\r\n")) << card;
      EXPECT_EQ(std::string::npos, card.find("\r\n\r\n")) << card;
    }
  }
}

// The shared number line in colour: the label's comma and the value's comma in white, as the
// card's "City, State" line has them.
TEST_F(ServiceScreensTest, TheNumberBesideTheNodesIsColouredAsCityAndState) {
  GoRemote();
  ListingRecord l = Named("Crowded");
  l.Comment = {"one", "two", "three", "four", "five"};
  ListingServices s;
  s.telnet_host = s.ssh_host = "bbs.net";
  s.web = "http://bbs.net/";
  s.email = "sysop@bbs.net";
  WriteList({l}, {s});
  const std::string card = CardOf(1);
  const std::string line = kField + "Number" + kWhite + ", " + kField + "Nodes  " + kWhite + ": " +
                           kValue + "(813) 555-1234" + kWhite + ", " + kValue + "4" + Eol(kValue);
  EXPECT_NE(std::string::npos, card.find(line)) << card;
}

TEST_F(ServiceScreensTest, FormRowChangesAServiceRefusingBadValues) {
  GoRemote();
  Call.AnsiEnabled = false;
  WriteDatabase({Named("Form Board")});
  ReadListing(Env.working_folder, 1, CurrentListing);
  CurrentServices = {};
  CurrentServices.web = "http://old.example.com/";
  // T, then S: a host with a blank, a good one, a port out of range, then the default.
  RunWithKeys("TSbad host\rbbs.example.com\r99999\r0\r\rXN", [] { EditListingForm(); });
  const std::string sent = TakeSent();
  EXPECT_NE(std::string::npos, sent.find("T> Internet       : Web\r\n")) << sent;
  EXPECT_NE(std::string::npos, sent.find("S> SSH      : \r\n"));
  EXPECT_NE(std::string::npos, sent.find("W> Web Site : http://old.example.com/\r\n"));
  EXPECT_NE(std::string::npos, sent.find("A host name has no blanks.\r\n"));
  EXPECT_EQ(2, Count(sent, "A port is a number from 1 to 65535.\r\n"));
  EXPECT_NE(std::string::npos, sent.find("SSH Port [22] : "));
  EXPECT_NE(std::string::npos, sent.find("T> Internet       : SSH, Web\r\n"));
  EXPECT_EQ("bbs.example.com", CurrentServices.ssh_host);
  EXPECT_EQ(22, CurrentServices.ssh_port);
  EXPECT_EQ("http://old.example.com/", CurrentServices.web);

  // An empty host takes the service off again.
  RunWithKeys("TS\rXN", [] { EditListingForm(); });
  EXPECT_TRUE(CurrentServices.ssh_host.empty());
  EXPECT_NE(std::string::npos, TakeSent().find("T> Internet       : Web\r\n"));
}

TEST_F(ServiceScreensTest, FormWithTheRowsOffHasNoInternetRowNorKey) {
  GoRemote();
  Call.AnsiEnabled = false;
  SetInternetRows(false);
  WriteDatabase({Named("Form Board")});
  ReadListing(Env.working_folder, 1, CurrentListing);
  CurrentServices = {};
  RunWithKeys("TXN", [] { EditListingForm(); });
  const std::string sent = TakeSent();
  EXPECT_EQ(std::string::npos, sent.find("Internet"));
  EXPECT_EQ(std::string::npos, sent.find("New Internet"));
  EXPECT_EQ(1, Count(sent, "N> Attached File  : None!\r\nX> Exit and Save"));
}

TEST_F(ServiceScreensTest, AddQuestionsTakeEachServiceAndAskAgainOnABadValue) {
  GoRemote();
  Call.AnsiEnabled = false;
  ListingServices s;
  // Telnet left out; SSH on an IPv6 address at its default port; rlogin refused, then left out;
  // a web address refused, then taken; an e-mail refused, then left out.
  RunWithKeys("\r::1\r\rx_y\r\rftp://x\rhttps://bbs.example.com/\rnobody\r\r",
              [&s] { AskAllServices(s); });
  ListingServices expected;
  expected.ssh_host = "::1";
  expected.web = "https://bbs.example.com/";
  EXPECT_EQ(expected, s);
  const std::string sent = TakeSent();
  EXPECT_NE(std::string::npos, sent.find("      Telnet Host : \r\n         SSH Host : ::1\r\n"
                                         "         SSH Port [22] : \r\n      RLogin Host : x_y"))
      << sent;
  EXPECT_EQ(std::string::npos, sent.find("Telnet Port"));
  EXPECT_NE(std::string::npos, sent.find("That is not a host name or an IP address.\r\n"));
  EXPECT_NE(std::string::npos, sent.find("A web address begins with http:// or https://.\r\n"));
  EXPECT_NE(std::string::npos, sent.find("That is not an e-mail address (name@host).\r\n"));
}

TEST_F(ServiceScreensTest, AddressSearchFindsHostsInOneReadOfTheStore) {
  GoRemote();
  Call.AnsiEnabled = false;
  ListingServices alpha;
  alpha.telnet_host = "alpha.Example.com";
  ListingServices bravo;
  bravo.rlogin_host = "bravo.example.org";
  ListingServices web_only;
  web_only.web = "http://example.com/";
  WriteList({Named("Alpha"), Named("Bravo"), Named("Charlie"), Named("Delta")},
            {alpha, bravo, web_only});
  // Record 4's row was saved for a board that no longer stands there.
  ListingRecord gone = Named("Gone");
  gone.RecordNumber = 4;
  ASSERT_TRUE(WriteServices(dir_.string(), gone, alpha));

  struct Case {
    const char* entry;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"EXAMPLE", {"Alpha", "Bravo"}},
      {"ple.org", {"Bravo"}},
      {"alpha.example.com", {"Alpha"}},
      {"zzz", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    TakeSent();
    // Y at each card; a key past the closing notice when nothing was found.
    RunWithKeys(std::string("J") + c.entry + "\r" +
                    (c.names.empty() ? std::string(" ") : std::string(c.names.size(), 'Y')) + "Q",
                [] { SearchListings(); });
    const std::string sent = TakeSent();
    EXPECT_EQ(c.names, CardNames(sent));
    EXPECT_EQ(c.names.empty() ? 1 : 0, Count(sent, "No Matches Found"));
    EXPECT_NE(std::string::npos,
              sent.find("            Enter string for address search(ENTER to quit) : "));
    EXPECT_NE(std::string::npos, sent.find("<J> -  Address"));
  }
}

TEST_F(ServiceScreensTest, SearchWithTheRowsOffTakesNoAddressKey) {
  GoRemote();
  Call.AnsiEnabled = false;
  SetInternetRows(false);
  ListingServices alpha;
  alpha.telnet_host = "alpha.example.com";
  WriteList({Named("Alpha")}, {alpha});
  RunWithKeys("JQ", [] { SearchListings(); });
  const std::string sent = TakeSent();
  EXPECT_EQ(std::string::npos, sent.find("address"));
  EXPECT_EQ(std::string::npos, sent.find("Address"));
  EXPECT_TRUE(CardNames(sent).empty());
}

TEST_F(ServiceScreensTest, SyncTermListHoldsEveryLiveListingsWays) {
  ListingRecord cafe = Named("Caf\x82 Nord");
  cafe.City = "Lille";
  cafe.State = "FR";
  ListingRecord twin = Named("Caf\x82 Nord");
  twin.InfoBy = "Someone Else";
  twin.City = "";
  ListingRecord deleted = Named("Deleted");
  ListingServices rlogin;
  rlogin.rlogin_host = "10.1.2.3";
  ListingServices twin_telnet;
  twin_telnet.telnet_host = "twin.example.com";
  twin_telnet.telnet_port = 2323;
  WriteList({cafe, Named("No Services"), twin, deleted},
            {TelnetAndSsh("cafe.example.com"), {}, twin_telnet, rlogin});
  // Record 4 is deleted afterwards; its services stay in the store.
  ListingRecord blank = deleted;
  blank.RecordNumber = 4;
  BlankListing(blank);
  WriteListing(Env.working_folder, blank);

  ExportSyncTermList(dir_.string());
  EXPECT_EQ(
      "[Caf\xc3\xa9 Nord]\nAddress=cafe.example.com\nPort=23\nConnectionType=Telnet\n"
      "Comment=Lille, FR\n\n"
      "[Caf\xc3\xa9 Nord (SSH)]\nAddress=cafe.example.com\nPort=2222\nConnectionType=SSH\n"
      "Comment=Lille, FR\n\n"
      "[Caf\xc3\xa9 Nord (Telnet)]\nAddress=twin.example.com\nPort=2323\n"
      "ConnectionType=Telnet\nComment=FL\n\n",
      ReadFileBytes(dir_ / kSyncTermListName));
}

TEST_F(ServiceScreensTest, DownloadKeyPacksTheSyncTermListInPlaceOfTheText) {
  GoRemote();
  Call.AnsiEnabled = false;
  setenv("BOARDKEEP_DRIVE_C", (dir_ / "c").c_str(), 1);
  fs::create_directories(dir_ / "c" / "BBS" / "Utils");
  fs::create_directories(dir_ / "c" / "BBS" / "PROTOCOL");
  WriteFileBytes(dir_ / "c" / "BBS" / "Utils" / "PKZIP.EXE", "");
  WriteFileBytes(dir_ / "c" / "BBS" / "PROTOCOL" / "Dsz.Exe", "");
  ListingServices alpha;
  alpha.telnet_host = "alpha.example.com";
  WriteList({Named("Alpha")}, {alpha});
  std::vector<std::string> lists;
  programs_.on_run = [&](const FakePrograms::Call& call) {
    if (call.args.size() == 3)
      lists.push_back(ReadFileBytes(fs::path(call.folder) / "syncterm.lst"));
  };
  RunWithKeys("SD", [] { DownloadList(); });
  const std::string sent = TakeSent();
  ASSERT_EQ(2u, programs_.calls.size());
  EXPECT_EQ((std::vector<std::string>{"-ex", "bbslist", "syncterm.lst"}), programs_.calls[0].args);
  EXPECT_EQ((std::vector<std::string>{"port", "1", "sz", "-r", "bbslist.zip"}),
            programs_.calls[1].args);
  ASSERT_EQ(1u, lists.size());
  EXPECT_EQ(
      "[Alpha]\nAddress=alpha.example.com\nPort=23\nConnectionType=Telnet\nComment=Tampa, FL\n\n",
      lists[0]);
  EXPECT_NE(std::string::npos, sent.find("<S> -  SyncTERM List")) << sent;
  EXPECT_NE(std::string::npos, sent.find("SyncTERM List\r\n"));

  // With the rows off the question is the old one: S is no key.
  SetInternetRows(false);
  programs_.calls.clear();
  RunWithKeys("SZ", [] { DownloadList(); });
  EXPECT_TRUE(programs_.calls.empty());
  EXPECT_EQ(std::string::npos, TakeSent().find("SyncTERM"));
}

}  // namespace
}  // namespace bk::card_test

namespace bk::form_test {
namespace {

class NumberlessAddTest : public ListingFileTest {};

// Boards reached only through their services have no telephone number: with the Internet rows
// on, two of them are no duplicates; with the rows off the add refuses the second as it did.
TEST_F(NumberlessAddTest, NumberlessListingsAreNoDuplicatesWhileTheRowsAreOn) {
  for (bool rows : {true, false}) {
    SCOPED_TRACE(rows ? "rows on" : "rows off");
    SetInternetRows(rows);
    WriteDatabase({Listing("Old Board", "Joe Caller")});
    for (const char* board : {"First Online", "Second Online"}) {
      AddAnswers a;
      a.board = board;
      // Rows on: Enter at the three hosts, the web address and the e-mail, then the ad question.
      a.ad = rows ? "\r\r\r\r\rN" : "N";
      RunWithKeys(NumberKeys("", "", "") + a.Keys() + "XY", [] { AddListing(); });
    }
    CountListings(Env.working_folder);
    EXPECT_EQ(rows ? 3 : 2, ListingCount);
  }
}

}  // namespace
}  // namespace bk::form_test
