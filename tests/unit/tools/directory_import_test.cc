/*
 * Checks the way between a directory's board entry and the door's listing record. ListingFromBoard
 * splits, cuts and converts the texts into card fields, and ServicesFromBoard does the same for
 * the network addresses; both report what they could not carry over through a list given by the
 * caller. ListingDirectoryBoard goes the other way, so two tests send a record back out and look
 * at what survives. The last test covers an update, where MergedListing and MergedServices lay the
 * imported values over a stored listing.
 */
#include "tools/import/directory_import.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/export/web_export.h"

namespace bk {
namespace {

TEST(DirectoryImportTest, PhoneAndLocationBecomeTheCardsFields) {
  // A number is split when it has ten digits, with or without a leading 1, whatever the
  // punctuation; then PhoneText is rewritten in one form. Otherwise the three parts stay empty and
  // the text is kept as given. The location splits at its last comma, so "Comma, Town, TX" gives
  // the city "Comma, Town", but only when there is text on both sides: "Nowhere," stays whole as
  // the city.
  struct Case {
    const char* phone;
    const char* location;
    const char* area;
    const char* exchange;
    const char* last_four;
    const char* phone_text;
    const char* city;
    const char* state;
  } cases[] = {
      {"(503) 555-0142", "Salem, OR", "503", "555", "0142", "(503) 555-0142", "Salem", "OR"},
      {"1-614-555-0199", "Comma, Town, TX", "614", "555", "0199", "(614) 555-0199", "Comma, Town",
       "TX"},
      {"614.555.0199", "Dover", "614", "555", "0199", "(614) 555-0199", "Dover", ""},
      // An area code or exchange beginning 0 or 1 is no North American number.
      {"(103) 555-0142", "Nowhere,", "", "", "", "(103) 555-0142", "Nowhere,", ""},
      {"+49 221 555", ", Bavaria", "", "", "", "+49 221 555", ", Bavaria", ""},
      {"555-0142 ext 3", "", "", "", "", "555-0142 ext 3", "", ""},
      {"", "  Astoria ,  Oregon  ", "", "", "", "", "Astoria", "Oregon"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phone);
    DirectoryBoard board;
    board.name = "Board";
    board.phone = c.phone;
    board.location = c.location;
    std::vector<std::string> unmapped;
    const ListingRecord r = ListingFromBoard(board, &unmapped);
    EXPECT_EQ(c.area, r.AreaCode);
    EXPECT_EQ(c.exchange, r.Exchange);
    EXPECT_EQ(c.last_four, r.LastFour);
    EXPECT_EQ(c.phone_text, r.PhoneText);
    EXPECT_EQ(c.city, r.City);
    EXPECT_EQ(c.state, r.State);
    // All the texts are plain ASCII, so nothing may be named as lacking a code page 437 form.
    EXPECT_TRUE(unmapped.empty());
  }
}

TEST(DirectoryImportTest, TextsBecomeCp437CutToTheirFieldsAndTheRestIsNamed) {
  DirectoryBoard board;
  // After conversion this is 7 characters and 70 x's, 77 bytes, which are cut to 60. The cut has
  // to follow the conversion, since the accented letter and the snowman take several bytes in
  // UTF-8 but one each in the record.
  board.name = "Caf\u00e9 \u2603 " + std::string(70, 'x');
  board.sysop = "Zo\u00eb \u20ac";
  // Blank lines are skipped before the five comment lines are filled, so "fifth" still fits and
  // only "sixth" is lost.
  board.description = {"", "first", "  ", "second", "third", "fourth", "fifth", "sixth"};
  board.nodes = 99999;
  std::vector<std::string> unmapped;
  const ListingRecord r = ListingFromBoard(board, &unmapped);
  EXPECT_EQ(60u, r.BoardName.size());
  EXPECT_EQ("Caf\x82 ? xxx", r.BoardName.substr(0, 10));
  EXPECT_EQ("Zo\x89 ?", r.SysopName);
  // The name and the sysop add to the same list, in the order in which the characters are met.
  EXPECT_EQ((std::vector<std::string>{"U+2603", "U+20AC"}), unmapped);
  EXPECT_EQ((std::array<std::string, 5>{"first", "second", "third", "fourth", "fifth"}), r.Comment);
  // 99999 is held to the largest signed 16-bit value.
  EXPECT_EQ(32767, r.Nodes);
  EXPECT_EQ(kImportedInfoBy, r.InfoBy);
  EXPECT_EQ(kStatusEntered, r.Status);
  // The export gives the board back as the directories list it.
  const DirectoryBoard back = ListingDirectoryBoard(r, {});
  // Compared with the record's name and not with the board's, because the cut and the question
  // mark cannot be undone.
  EXPECT_EQ(Cp437ToUtf8(r.BoardName), back.name);
  EXPECT_EQ((std::vector<std::string>{"first", "second", "third", "fourth", "fifth"}),
            back.description);
}

TEST(DirectoryImportTest, NetworksAndTheLinesSpeedsComeAndGoAsTheCardShowsThem) {
  DirectoryBoard board;
  board.name = "Board";
  board.phone = "813-555-1234";
  // The blank name is dropped and the trailing space trimmed before the names are joined with ",
  // ", so the export can split them again.
  board.networks = {"FidoNet", " ", "DOVE-Net "};
  board.min_rate = 2400;
  board.max_rate = 33600;
  std::vector<std::string> unmapped;
  ListingRecord r = ListingFromBoard(board, &unmapped);
  EXPECT_EQ("FidoNet, DOVE-Net", r.Networks);
  EXPECT_EQ(2400, r.MinBaud);
  EXPECT_EQ(33600, r.MaxBaud);
  EXPECT_EQ("2400 - 33600", r.BaudText);
  // One end of the range alone is no range.
  board.max_rate = 0;
  EXPECT_EQ("", ListingFromBoard(board, &unmapped).BaudText);

  // Back out: the software as the card shows it, the number only when it has a digit (a
  // listing added without one holds "() -"), the networks one a name.
  r.SoftwareName = "Mystic";
  r.SoftwareVersion = "1.12";
  r.SoftwareText = "Mystic 1.12";
  DirectoryBoard back = ListingDirectoryBoard(r, {});
  EXPECT_EQ("Mystic 1.12", back.software);
  EXPECT_EQ("(813) 555-1234", back.phone);
  EXPECT_EQ(2400, back.min_rate);
  EXPECT_EQ((std::vector<std::string>{"FidoNet", "DOVE-Net"}), back.networks);
  // MinBaud is still 2400 in the record. The rates go out only along with a telephone number, so
  // min_rate must come back as 0.
  r.AreaCode = r.Exchange = r.LastFour = "";
  r.PhoneText = "() -";
  back = ListingDirectoryBoard(r, {});
  EXPECT_EQ("", back.phone);
  EXPECT_EQ(0, back.min_rate);
}

TEST(DirectoryImportTest, ServicesKeepTheFirstOfEachKindAndValidValues) {
  DirectoryBoard board;
  // Two SSH services: the first one listed wins, though the second has the standard port, and the
  // loser is named in the notes with its address.
  board.services = {{ServiceProtocol::kSsh, "a.example.org", 2222},
                    {ServiceProtocol::kTelnet, "b.example.org", 23},
                    {ServiceProtocol::kSsh, "c.example.org", 22},
                    {ServiceProtocol::kRlogin, "2001:db8::1", 513}};
  board.web = "www.example.org/bbs";
  board.email = "not an address";
  std::vector<std::string> notes;
  const ListingServices s = ServicesFromBoard(board, &notes);
  // Only the SSH port is set here. The standard ports 23 and 513 must therefore leave the record
  // equal to one whose telnet and rlogin ports were never touched.
  ListingServices expected;
  expected.telnet_host = "b.example.org";
  expected.ssh_host = "a.example.org";
  expected.ssh_port = 2222;
  expected.rlogin_host = "2001:db8::1";
  expected.web = "http://www.example.org/bbs";
  EXPECT_EQ(expected, s);
  ASSERT_EQ(2u, notes.size());
  EXPECT_EQ("SSH c.example.org:22 left out: the listing keeps one service of each kind", notes[0]);
  // Position 0 means that the note begins with this text; the reason after the colon is left open.
  EXPECT_EQ(0u, notes[1].find("e-mail \"not an address\" left out: ")) << notes[1];

  board.web = "ftp://files.example.org";
  // The call adds to the list it is given, so the earlier notes must go first. The SSH note is
  // again number 0, and the web note now takes the place that the e-mail note had.
  notes.clear();
  EXPECT_EQ("", ServicesFromBoard(board, &notes).web);
  EXPECT_EQ(0u, notes[1].find("web address \"ftp://files.example.org\" left out: ")) << notes[1];
}

TEST(DirectoryImportTest, AnUpdateTakesOnlyWhatTheFileGives) {
  ListingRecord old;
  old.RecordNumber = 9;
  old.BoardName = "Old Name";
  old.SysopName = "Kept Sysop";
  old.City = "Kept City";
  old.Nodes = 3;
  old.Comment = {"kept", "", "", "", ""};
  old.InfoBy = kImportedInfoBy;
  old.Status = kStatusEntered;
  old.Hours = "24 Hours";
  // Holds three texts and nothing else. Fields left empty or zero count as not given, so the old
  // sysop, city, node count and comment survive.
  ListingRecord given;
  given.BoardName = "New Name";
  given.PhoneText = "(503) 555-0100";
  given.AreaCode = "503";
  const ListingRecord merged = MergedListing(old, given);
  // Starting from a copy of the old record makes the comparison catch a change in any other field,
  // the record number 9 included.
  ListingRecord expected = old;
  expected.BoardName = "New Name";
  expected.PhoneText = "(503) 555-0100";
  expected.AreaCode = "503";
  EXPECT_EQ(expected, merged);

  ListingServices kept;
  kept.telnet_host = "old.example.org";
  kept.web = "http://old.example.org";
  ListingServices from;
  from.ssh_host = "new.example.org";
  from.ssh_port = 2022;
  // The SSH host and its port are taken over together, while the telnet host and the web address,
  // absent from the import, stay.
  ListingServices both = kept;
  both.ssh_host = "new.example.org";
  both.ssh_port = 2022;
  EXPECT_EQ(both, MergedServices(kept, from));
}

}  // namespace
}  // namespace bk
