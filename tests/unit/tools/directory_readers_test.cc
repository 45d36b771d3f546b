// Reading the three directory formats: what each file gives, and which entries are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/tools/directory_test_support.h"
#include "tools/directory/directory_formats.h"

namespace bk {
namespace {

// --- bbslist.csv ---

TEST(TelnetGuideCsvTest, ReadsTheGuidesColumnsWithQuotesBomAndCrlf) {
  // The header has a byte order mark and spaces after its commas, and neither may become part of a
  // column name. In the second row a quote still opens a field after a leading space, a comma
  // inside quotes does not split, and a doubled quote stands for one.
  const std::string csv =
      "\xEF\xBB\xBF"
      "bbsName, bbsSysop, newLogin, TelnetAddress, bbsPort, sshPort, WebAddress, "
      "location, Modem, software\r\n"
      "Copper Lantern,Ada Quill,yes,lantern.example.net,2323,2222,https://lantern.example.net,"
      "\"Tampa, FL\",+1 555 0100,Lampwork 3\r\n"
      " \"The \"\"Quiet\"\" Modem\" , Bo Reed ,no,192.0.2.40,,,, \"Oslo, Norway\" ,,\r\n"
      "Caf\x82 Noir,\xC3\x89mile,,cafe.example,23\r\n";
  const DirectoryFile file = ReadTelnetGuideCsv(csv);
  EXPECT_EQ(Refusals{}, file.refused);
  ASSERT_EQ(3u, file.boards.size());

  // Both port columns belong to the one TelnetAddress, so a row with 2323 and 2222 gives two
  // services on the same host. The Modem column becomes the telephone number.
  DirectoryBoard lantern = Board("Copper Lantern", {{kTelnet, "lantern.example.net", 2323},
                                                    {kSsh, "lantern.example.net", 2222}});
  lantern.sysop = "Ada Quill";
  lantern.web = "https://lantern.example.net";
  lantern.location = "Tampa, FL";
  lantern.phone = "+1 555 0100";
  lantern.software = "Lampwork 3";
  EXPECT_EQ(lantern, file.boards[0]);

  // The two empty ports mean different things: without bbsPort telnet is taken at 23, but without
  // sshPort there is no SSH service.
  DirectoryBoard quiet = Board("The \"Quiet\" Modem", {{kTelnet, "192.0.2.40", 23}});
  quiet.sysop = "Bo Reed";
  quiet.location = "Oslo, Norway";
  EXPECT_EQ(quiet, file.boards[1]);

  // A name that is no UTF-8 is read as code page 437; short rows leave the rest empty.
  DirectoryBoard cafe = Board("Caf\xC3\xA9 Noir", {{kTelnet, "cafe.example", 23}});
  // The encoding is decided field by field: the name in this row was read as code page 437, yet
  // the sysop is valid UTF-8 and stays as it is.
  cafe.sysop = "\xC3\x89mile";
  EXPECT_EQ(cafe, file.boards[2]);
}

TEST(TelnetGuideCsvTest, FindsColumnsByNameInAnyOrder) {
  // Names match without regard to case and unknown columns are ignored. The blank line is no row.
  // The second data row begins with an empty sshPort, so it gives telnet alone.
  const std::string csv =
      "sshPort,software,bbsport,BBSNAME,telnetaddress,extra\n"
      "22,,,Harbor Bell,bell.example,ignored\n"
      "\n"
      ",Tin Can,2300,\"Relay\nStation\",relay.example\n";
  const DirectoryFile file = ReadTelnetGuideCsv(csv);
  EXPECT_EQ(Refusals{}, file.refused);
  ASSERT_EQ(2u, file.boards.size());
  EXPECT_EQ(Board("Harbor Bell", {{kTelnet, "bell.example", 23}, {kSsh, "bell.example", 22}}),
            file.boards[0]);
  // A line end inside quotes is a control byte of the text, and goes.
  DirectoryBoard relay = Board("RelayStation", {{kTelnet, "relay.example", 2300}});
  relay.software = "Tin Can";
  EXPECT_EQ(relay, file.boards[1]);
}

TEST(TelnetGuideCsvTest, RefusesBadRowsWithTheirLineAndReason) {
  const std::string csv =
      "bbsName,TelnetAddress,bbsPort,sshPort\n"
      ",nameless.example,23,\n"           // 2
      "Letters,letters.example,23a,\n"    // 3
      "\"Two\nLines\",zero.example,0,\n"  // 4-5
      "Too High,high.example,65536,\n"    // 6
      "Bad Ssh,ssh.example,,-22\n"        // 7
      "Bad Host,bad_host.example,,\n"     // 8
      "No Host,,23,\n"                    // 9
      "Dial Up Only,,,\n"                 // 10: kept, no services
      "Good,good.example,,\n"             // 11
      "\"Unclosed,open.example,23,\n";    // 12
  const DirectoryFile file = ReadTelnetGuideCsv(csv);
  const Refusals expected = {
      {2, "no board name"},
      {3, "bad telnet port \"23a\""},
      {4, "bad telnet port \"0\""},
      {6, "bad telnet port \"65536\""},
      {7, "bad SSH port \"-22\""},
      {8, "bad telnet address \"bad_host.example\""},
      {9, "a port without a telnet address"},
      {12, "a quoted field is not closed"},
  };
  EXPECT_EQ(expected, file.refused);
  ASSERT_EQ(2u, file.boards.size());
  EXPECT_EQ(Board("Dial Up Only", {}), file.boards[0]);
  EXPECT_EQ(Board("Good", {{kTelnet, "good.example", 23}}), file.boards[1]);
}

TEST(TelnetGuideCsvTest, AFileWithoutTheNameColumnIsRefusedWhole) {
  // An empty file, and one whose first column is called "name" instead of "bbsName".
  for (const char* csv : {"", "name,TelnetAddress\nA,a.example\n"}) {
    SCOPED_TRACE(csv);
    const DirectoryFile file = ReadTelnetGuideCsv(csv);
    EXPECT_TRUE(file.boards.empty());
    ASSERT_EQ(1u, file.refused.size());
    // Entry 0 stands for the file as a whole; rows are counted from 1.
    EXPECT_EQ(0, file.refused[0].entry);
  }
}

// --- syncterm.lst ---

TEST(SyncTermListTest, ReadsSectionsAndMergesOneBoardsServices) {
  // Keys match in any case and with spaces around the equals sign. A key before the first section
  // belongs to no board, and keys such as ScreenMode are passed over. Six sections give five
  // boards, because "The Copper Lantern BBS" and "copper  lantern" both come down to "copper
  // lantern" when their names are normalised.
  const std::string lst =
      "\xEF\xBB\xBF"
      "Address=before.any.section\r\n"
      "; a comment\r\n"
      "[The Copper Lantern BBS]\r\n"
      "address = lantern.example.net\r\n"
      "PORT=2323\r\n"
      "connectiontype=telnet\r\n"
      "Comment=Tampa, FL\r\n"
      "ScreenMode=80x25\r\n"
      "[Harbor Bell]\r\n"
      "Address=bell.example:2200\r\n"
      "[copper  lantern]\r\n"
      "Address=lantern.example.net\r\n"
      "ConnectionType=RLogin\r\n"
      "Comment=somewhere else\r\n"
      "[Loopback Six]\n"
      "Address=::1\n"
      "ConnectionType=Telnet\n"
      "[Bracketed Six]\n"
      "Address=[2001:db8::7]:2323\n"
      "ConnectionType=Telnet\n"
      "[Bracketed Alone]\n"
      "Address=[2001:db8::8]\n"
      "Port=\n"
      "ConnectionType=Telnet\n";
  const DirectoryFile file = ReadSyncTermList(lst);
  EXPECT_EQ(Refusals{}, file.refused);
  ASSERT_EQ(5u, file.boards.size());
  // The merged board keeps the name and comment of its first section, so "somewhere else" is lost.
  // The second section adds only its service, and having no Port it gets the RLogin port 513.
  DirectoryBoard lantern = Board("The Copper Lantern BBS", {{kTelnet, "lantern.example.net", 2323},
                                                            {kRlogin, "lantern.example.net", 513}});
  lantern.location = "Tampa, FL";
  EXPECT_EQ(lantern, file.boards[0]);
  // No connection type is SSH, as SyncTERM dials it.
  EXPECT_EQ(Board("Harbor Bell", {{kSsh, "bell.example", 2200}}), file.boards[1]);
  // A bare IPv6 address has several colons, and none of them may be taken as the start of a port.
  EXPECT_EQ(Board("Loopback Six", {{kTelnet, "::1", 23}}), file.boards[2]);
  // Brackets mark where an IPv6 address ends, so the 2323 after them is the port; the brackets
  // themselves are not stored.
  EXPECT_EQ(Board("Bracketed Six", {{kTelnet, "2001:db8::7", 2323}}), file.boards[3]);
  // An empty Port counts as none given, so telnet falls back to 23.
  EXPECT_EQ(Board("Bracketed Alone", {{kTelnet, "2001:db8::8", 23}}), file.boards[4]);
}

TEST(SyncTermListTest, RefusesSectionsItCannotDialWithTheirLine) {
  // The numbers at the side are the lines of the section heads, which is how a refusal names its
  // section even when the fault is in a later line.
  const std::string lst =
      "[Dial Tone]\n"  // 1
      "Address=555-0100\n"
      "ConnectionType=Modem\n"
      "[Local Shell]\n"  // 4
      "Address=localhost\n"
      "ConnectionType=Shell\n"
      "[Raw Socket]\n"  // 7
      "Address=raw.example\n"
      "ConnectionType=Raw\n"
      "[Nowhere]\n"  // 10
      "ConnectionType=Telnet\n"
      "[Bad Port]\n"  // 12
      "Address=port.example\n"
      "Port=23x\n"
      "[Bad Host]\n"  // 15
      "Address=bad host.example\n"
      "[ ]\n"  // 17
      "Address=blank.example\n"
      "[Port Given]\n"  // 19
      "Address=given.example:99\n"
      "Port=2424\n"
      "[Fine]\n"  // 22
      "Address=fine.example\n"
      "[No Number]\n"  // 24
      "ConnectionType=modem\n";
  const DirectoryFile file = ReadSyncTermList(lst);
  // The address is judged by the connection type. Without one, Telnet reports "no address", but a
  // modem entry reports "no telephone number". Given both a port in the address and a Port key,
  // the address is not split and then fails as a host name because of its colon.
  const Refusals expected = {
      {4, "connection type \"Shell\" is not Telnet, SSH or RLogin"},
      {7, "connection type \"Raw\" is not Telnet, SSH or RLogin"},
      {10, "no address"},
      {12, "bad port \"23x\""},
      {15, "bad address \"bad host.example\""},
      {17, "no board name"},
      {19, "bad address \"given.example:99\""},  // the colon splits only without Port
      {24, "no telephone number"},
  };
  EXPECT_EQ(expected, file.refused);
  // A Modem entry dials the board's telephone number.
  DirectoryBoard dial_tone = Board("Dial Tone", {});
  // The number is kept as written and is not checked as a host, and it adds no entry to the
  // services.
  dial_tone.phone = "555-0100";
  // Each refusal costs only its own section: "Fine" is read although it follows several bad ones.
  EXPECT_EQ((std::vector<DirectoryBoard>{dial_tone, Board("Fine", {{kSsh, "fine.example", 22}})}),
            file.boards);
}

// --- sbbslist.json ---

TEST(SbbsListJsonTest, ReadsEveryFieldOfAnEntry) {
  // The entry mixes forms that must all be read: protocols in any case, a port and a rate written
  // as texts, and a service without a port. The control character at the end of the name is
  // dropped once the escape has been decoded.
  const std::string json = R"([
    {"name": "Copper Lantern\u0007",
     "sysop": [{"name": "Ada Quill", "email": "ada@lantern.example"}, {"name": "Second"}],
     "service": [{"protocol": "telnet", "address": "lantern.example.net", "port": 2323},
                 {"protocol": "HTTP", "address": "lantern.example.net", "port": 80},
                 {"protocol": "SSH", "address": "2001:db8::9", "port": "2222"},
                 {"protocol": "rLogin", "address": "lantern.example.net"},
                 {"protocol": "Modem", "address": "(813) 555-1234", "min_rate": 2400,
                  "max_rate": "33600"},
                 {"protocol": "modem", "address": "555-0199"},
                 {"protocol": "modem", "address": ""}],
     "location": "Tampa, FL", "software": "Lampwork 3", "web_site": "https://lantern.example",
     "description": ["one", "two", "three", "four", "five", "six"],
     "terminal": {"nodes": 8, "support": ["ANSI"]},
     "network": [{"name": "FidoNet", "address": "1:234/5"}, {"name": ""}, {"name": "DOVE-Net"}]},
    {"name": "Bare"},
    {"name": "Nulls", "sysop": null, "service": null, "location": null, "terminal": null}
  ])";
  const DirectoryFile file = ReadSbbsListJson(json);
  // The first number is the entry's place in the list and the one in the text is the service's
  // place in the entry, both counted from 1. A skipped service is reported but the board stays.
  // Service 7 comes after a number was already taken and is still reported for having none, so an
  // empty address is looked at first.
  EXPECT_EQ((Refusals{{1, "service 2 skipped: protocol \"HTTP\" is not Telnet, SSH or RLogin"},
                      {1, "service 6 skipped: the listing keeps one telephone number"},
                      {1, "service 7 skipped: a dial-up entry without a number"}}),
            file.refused);
  ASSERT_EQ(3u, file.boards.size());
  DirectoryBoard lantern = Board("Copper Lantern", {{kTelnet, "lantern.example.net", 2323},
                                                    {kSsh, "2001:db8::9", 2222},
                                                    {kRlogin, "lantern.example.net", 513}});
  // Name and e-mail come from the first sysop; the second is passed over without a report.
  lantern.sysop = "Ada Quill";
  lantern.email = "ada@lantern.example";
  lantern.location = "Tampa, FL";
  lantern.software = "Lampwork 3";
  lantern.web = "https://lantern.example";
  // Six lines were given and five are kept, again without a report.
  lantern.description = {"one", "two", "three", "four", "five"};
  lantern.nodes = 8;
  // The network without a name is left out, and the network addresses are not kept.
  lantern.networks = {"FidoNet", "DOVE-Net"};
  lantern.phone = "(813) 555-1234";
  lantern.min_rate = 2400;
  lantern.max_rate = 33600;
  EXPECT_EQ(lantern, file.boards[0]);
  EXPECT_EQ(Board("Bare", {}), file.boards[1]);
  // A null counts the same as a missing key, unlike a value of the wrong type, which refuses the
  // entry.
  EXPECT_EQ(Board("Nulls", {}), file.boards[2]);
}

TEST(SbbsListJsonTest, AWrongTypeRefusesOnlyItsEntry) {
  // An unknown protocol is merely skipped, but a wrong type or a bad value refuses the whole
  // entry. "23a", -23 and 23.5 fail as whole numbers; 65536 is one and fails only the range check,
  // hence its other text. Reasons count list members from 1 and name the member at fault.
  struct Case {
    const char* entry;
    const char* reason;
  } cases[] = {
      {R"("just a text")", "not an object"},
      {R"({"name": 7})", "name is not a text"},
      {R"({"name": ""})", "no board name"},
      {R"({"name": "A", "sysop": "Ada"})", "sysop is not a list"},
      {R"({"name": "A", "sysop": ["Ada"]})", "sysop 1 is not an object"},
      {R"({"name": "A", "sysop": [{"email": 5}]})", "sysop 1: email is not a text"},
      {R"({"name": "A", "service": {"protocol": "telnet"}})", "service is not a list"},
      {R"({"name": "A", "service": [{"protocol": "telnet", "address": "a.example",
           "port": "23a"}]})",
       "service 1: port is not a whole number"},
      {R"({"name": "A", "service": [{"protocol": "telnet", "address": "a.example",
           "port": -23}]})",
       "service 1: port is not a whole number"},
      {R"({"name": "A", "service": [{"protocol": "telnet", "address": "a.example",
           "port": 23.5}]})",
       "service 1: port is not a whole number"},
      {R"({"name": "A", "service": [{"protocol": "ssh", "address": "a.example",
           "port": 65536}]})",
       "service 1: bad port 65536"},
      {R"({"name": "A", "service": [{"protocol": "ssh", "address": "a b"}]})",
       "service 1: bad address \"a b\""},
      {R"({"name": "A", "service": [{"protocol": 23}]})", "service 1: protocol is not a text"},
      {R"({"name": "A", "description": "one line"})", "description is not a list"},
      {R"({"name": "A", "description": ["one", 2]})", "description is not a list of texts"},
      {R"({"name": "A", "terminal": {"nodes": "many"}})", "terminal: nodes is not a whole number"},
      {R"({"name": "A", "terminal": 4})", "terminal is not an object"},
      {R"({"name": "A", "service": [{"protocol": "modem", "address": "555-0100",
           "max_rate": "fast"}]})",
       "service 1: max_rate is not a whole number"},
      {R"({"name": "A", "network": "FidoNet"})", "network is not a list"},
      {R"({"name": "A", "network": ["FidoNet"]})", "network 1: not an object"},
      {R"({"name": "A", "network": [{"name": 1}]})", "network 1: name is not a text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    // The bad entry stands second of three, so the refusal must carry number 2, and the boards on
    // both sides show that reading goes on past it.
    const std::string json =
        std::string("[{\"name\": \"Before\"}, ") + c.entry + ", {\"name\": \"After\"}]";
    const DirectoryFile file = ReadSbbsListJson(json);
    // Exactly one refusal is expected: reading an entry stops at its first fault.
    EXPECT_EQ((Refusals{{2, c.reason}}), file.refused);
    ASSERT_EQ(2u, file.boards.size());
    EXPECT_EQ("Before", file.boards[0].name);
    EXPECT_EQ("After", file.boards[1].name);
  }
}

TEST(SbbsListJsonTest, TheWholeFileIsRefusedWhenItIsNoList) {
  // The first three cases fail as JSON: a list cut short, an empty file and a byte that is not
  // UTF-8. The last is valid JSON, but a text is neither a list nor an object.
  struct Case {
    const char* json;
    const char* reason;
  } cases[] = {
      {R"([{"name": "A"},)", "not valid JSON (byte "},
      {"", "not valid JSON (byte "},
      {"[{\"name\": \"\xFF\"}]", "not valid JSON (byte "},  // JSON is UTF-8 or nothing
      {R"("boards")", "the file holds no list of boards"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    const DirectoryFile file = ReadSbbsListJson(c.json);
    EXPECT_TRUE(file.boards.empty());
    ASSERT_EQ(1u, file.refused.size());
    // As with the CSV reader, 0 says that no single entry is to blame.
    EXPECT_EQ(0, file.refused[0].entry);
    // Only the beginning is compared, because the byte position that follows differs from case to
    // case.
    EXPECT_TRUE(file.refused[0].reason.starts_with(c.reason)) << file.refused[0].reason;
  }
  // One object alone is one board.
  const DirectoryFile one = ReadSbbsListJson("\xEF\xBB\xBF{\"name\": \"Alone\"}");
  // The byte order mark in front must be skipped here too, or the object would not parse.
  EXPECT_EQ(Refusals{}, one.refused);
  ASSERT_EQ(1u, one.boards.size());
  EXPECT_EQ("Alone", one.boards[0].name);
}

}  // namespace
}  // namespace bk
