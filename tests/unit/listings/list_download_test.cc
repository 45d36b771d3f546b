// The list download: Bkeep.Lst byte for byte, the protocol question, the archiver and protocol
// command lines, the notices in both looks, and how an outside program is run.
#include "door/listings/list_download.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "door/base/ending.h"
#include "door/base/text.h"
#include "door/data/color_scheme.h"
#include "door/data/listing_db.h"
#include "door/data/listing_record.h"
#include "door/data/protocol_table.h"
#include "door/runtime/call_state.h"
#include "door/runtime/door_log.h"
#include "door/runtime/environment.h"
#include "door/runtime/serial_port.h"
#include "platform/programs.h"
#include "platform/serial_device.h"
#include "platform/testing/pty_pair.h"
#include "tests/unit/door_test.h"
#include "tests/unit/listings/sample_listing.h"

namespace bk {
namespace {

namespace fs = std::filesystem;

// Drives the export, the protocol question, the notices and the program runs as a remote caller
// would, and compares files, bytes sent and recorded command lines with expectations written out
// here. A test usually writes a database, feeds the caller's keys and runs one door routine until
// it returns. The fake programs_ records the calls, and its on_run hook looks at or changes the
// state at the moment a program would be running. One test swaps in real programs and a
// pseudo-terminal to check what the other end of the line receives.
const std::string kEol = "\r\n";
// In the DOS character set 0xCD is the double horizontal line; the rule is 78 columns wide, as
// wide as the framed header.
const std::string kBar(78, '\xcd');
// The default scheme's colours and the presets, written out.
const std::string kBox = "\x1b[0;35;40m";       // box and line colour, magenta
const std::string kMenuText = "\x1b[0;34;40m";  // menu description colour, blue
const std::string kLetter = "\x1b[0;1;35;40m";  // prompt letter colour, light magenta
const std::string kInput = "\x1b[0;1;34;40m";   // user input colour, light blue
const std::string kWhite = "\x1b[0;1;37;40m";
const std::string kWhiteOnGray = "\x1b[0;1;37;47m";
// A line end switches to gray on black before the CR LF and then sets the given colour again, so
// Eol(kInput) ends with the input colour active.
std::string Eol(const std::string& restore) { return "\x1b[0;37;40m\r\n" + restore; }

ListingRecord Listing(const std::string& board, int16_t status) {
  ListingRecord l = SampleListing();
  l.BoardName = board;
  l.Nodes = 12;
  l.Status = status;
  l.AdFile = "news.zip";
  return l;
}

// Three framed lines of 78 columns plus CR LF, 240 bytes. The 35-character title leaves 41 of the
// 76 inner columns blank, and the odd one goes to the right: 20 before, 21 after.
std::string HeaderWithoutCredits() {
  const std::string side = "\xba";
  return "\xc9" + std::string(76, '\xcd') + "\xbb" + kEol + side + std::string(76, ' ') + side +
         kEol + side + std::string(20, ' ') + "BBSList created with BoardKeep v1.4" +
         std::string(21, ' ') + side + kEol;
}

// A blank framed line, the bottom edge, an empty line and a rule: 80 + 80 + 2 + 80 = 242 bytes.
std::string HeaderAfterCredits() {
  return "\xba" + std::string(76, ' ') + "\xba" + kEol + "\xc8" + std::string(76, '\xcd') + "\xbc" +
         kEol + kEol + kBar + kEol;
}

// Starts as a remote caller without ANSI, so sent text can be compared without colour sequences;
// the tests of the coloured looks turn ANSI on themselves.
class ListDownloadTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    GoRemote();
    Call.AnsiEnabled = false;
  }

  // The records are taken by value, so numbering them leaves the caller's copies alone. Numbers
  // start at 1 and follow the position in the file: element 0 becomes record 1.
  void WriteDatabase(std::vector<ListingRecord> records) {
    std::string bytes;
    for (size_t i = 0; i < records.size(); ++i) {
      records[i].RecordNumber = static_cast<int16_t>(i + 1);
      ListingBytes b = EncodeListing(records[i]);
      bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
    }
    WriteFileBytes(dir_ / kListingFileName, bytes);
  }

  // Runs body with the caller's keys; fails when the door ended instead of returning.
  void RunWithKeys(const std::string& keys, const std::function<void()>& body) {
    line_->Feed(keys);
    EXPECT_EQ(-1, RunUntilEnd(body)) << "the door ended: it waited for more keys than typed";
  }

  std::string List() const { return ReadFileBytes(dir_ / "Bkeep.Lst"); }

  // The header's fourth line is the door's own credits text: framed and centred.
  void ExpectHeader(const std::string& list) {
    const std::string first = HeaderWithoutCredits();
    // The length is checked first because substr throws when its start lies past the end. A failed
    // ASSERT leaves only this helper, not the test that called it.
    ASSERT_GE(list.size(), first.size() + 80);
    EXPECT_EQ(first, list.substr(0, first.size()));
    const std::string credits = list.substr(first.size(), 78);
    EXPECT_EQ('\xba', credits.front());
    EXPECT_EQ('\xba', credits.back());
    // Column 0 and column 77 hold the frame, so the text lies in columns 1 to 76. A text in
    // columns 21 to 55 gives left = 21 - 1 = 20 and right = 76 - 55 = 21.
    const size_t left = credits.find_first_not_of(' ', 1) - 1;
    const size_t right = 76 - (credits.find_last_not_of(' ', 76));
    // An odd number of blanks cannot be split evenly; the extra one must be on the right.
    EXPECT_TRUE(left == right || left + 1 == right) << credits;
    EXPECT_EQ(kEol, list.substr(first.size() + 78, 2));
    const std::string after = HeaderAfterCredits();
    EXPECT_EQ(after, list.substr(first.size() + 80, after.size()));
  }

  // 240 + 80 + 242 = 562 bytes, the 80 being the credits line with its CR LF.
  static size_t HeaderSize() {
    return HeaderWithoutCredits().size() + 80 + HeaderAfterCredits().size();
  }
};

TEST_F(ListDownloadTest, ExportWritesEveryLiveListingInItsLayout) {
  ListingRecord built_in = Listing("Built In", kStatusBuiltIn);
  built_in.PayRequired = 2;  // neither 0 nor 1: still free
  // With five empty comment lines the export is expected to write the heading and go straight on
  // to the attached file.
  built_in.Comment = {"", "", "", "", ""};
  built_in.AdFile = "None";
  built_in.Nodes = 0;
  ListingRecord free = Listing("Free Board", kStatusEntered);
  free.PayRequired = 0;
  free.AdFile = "";
  WriteDatabase(
      {Listing("Harbour Lights", kStatusEntered), Listing("Gone", kStatusDeleted), built_in, free});
  CurrentListing = Listing("On The Card", kStatusEntered);
  ExportList(Env.working_folder);
  EXPECT_EQ("On The Card", CurrentListing.BoardName) << "the export reads into a record of its own";

  const std::string list = List();
  ExpectHeader(list);
  // Comment lines are centred in 80 columns, rounding down: "First line" has 10 characters and
  // gets (80 - 10) / 2 = 35 blanks, "Third" has 5 and gets 37.
  const std::string first =
      "BBSName        : Harbour Lights\r\n"
      "Number         : (813) 555-1234\r\n"
      "Nodes          : 12\r\n"
      "City, State    : Tampa, FL\r\n"
      "Hours          : 24 hours\r\n"
      "Baud Range     : 2400 - 14400\r\n"
      "Online Storage : 300 MB\r\n"
      "Network(s)     : FidoNet\r\n"
      "Sysop Name     : Ann Smith\r\n"
      "BBS Software   : Wildcat\r\n"
      "Pay Rate(s)    : $10 a year\r\n"
      "System Support : IBM\r\n"
      "Comments       : \r\n" +
      std::string(35, ' ') + "First line\r\n" + std::string(37, ' ') +
      "Third\r\n"
      "Attached File  : news.zip\r\n"
      "Info By        : Joe Caller\r\n" +
      kBar + kEol + kEol + kBar + kEol;
  // This one covers the substitutes: a PayRequired of 2 prints as free access, an ad named "None"
  // as "None!", and zero nodes as a plain 0.
  const std::string second =
      "BBSName        : Built In\r\n"
      "Number         : (813) 555-1234\r\n"
      "Nodes          : 0\r\n"
      "City, State    : Tampa, FL\r\n"
      "Hours          : 24 hours\r\n"
      "Baud Range     : 2400 - 14400\r\n"
      "Online Storage : 300 MB\r\n"
      "Network(s)     : FidoNet\r\n"
      "Sysop Name     : Ann Smith\r\n"
      "BBS Software   : Wildcat\r\n"
      "Pay Rate(s)    : Free Access\r\n"
      "System Support : IBM\r\n"
      "Comments       : \r\n"
      "Attached File  : None!\r\n"
      "Info By        : Joe Caller\r\n" +
      kBar + kEol + kEol + kBar + kEol;
  // Comparing both blocks in one piece also shows that the deleted listing between them left no
  // gap or stray rule.
  EXPECT_EQ(first + second, list.substr(HeaderSize(), first.size() + second.size()));
  // The third listing is checked only where it differs: PayRequired 0 and an empty ad name must
  // give the same words as 2 and "None" did.
  const std::string third = list.substr(HeaderSize() + first.size() + second.size());
  EXPECT_EQ(0u, third.find("BBSName        : Free Board\r\n"));
  EXPECT_NE(std::string::npos, third.find("Pay Rate(s)    : Free Access\r\n"));
  EXPECT_NE(std::string::npos, third.find("Attached File  : None!\r\nInfo By"));
  const std::string rules = kBar + kEol + kEol + kBar + kEol;
  // The last listing ends with the same pair of rules as the others, and nothing may follow them.
  EXPECT_EQ(rules, third.substr(third.size() - rules.size()));
  EXPECT_EQ(std::string::npos, list.find("Gone"));
}

TEST_F(ListDownloadTest, ExportOfNoLiveListingIsTheHeaderAlone) {
  ExportList(Env.working_folder);  // no database at all
  ExpectHeader(List());
  EXPECT_EQ(HeaderSize(), List().size());
  // A database with only deleted records must give the same result as a missing one, and the
  // second export must replace the first list rather than add to it.
  WriteDatabase({Listing("Gone", kStatusDeleted), Listing("Also gone", kStatusDeleted)});
  ExportList(Env.working_folder);
  EXPECT_EQ(HeaderSize(), List().size());
}

TEST_F(ListDownloadTest, ExportReplacesAnOldListInAnyLetterCase) {
  // The old list is far longer than the 562-byte header, so leftover bytes would show in the size.
  // Where file names are case-sensitive, an old file that was not removed would show up as a
  // second name.
  WriteFileBytes(dir_ / "BKEEP.LST", std::string(100000, 'x'));
  ExportList(Env.working_folder);
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(dir_)) {
    names.push_back(e.path().filename().string());
  }
  EXPECT_EQ(std::vector<std::string>{"Bkeep.Lst"}, names);
  EXPECT_EQ(HeaderSize(), List().size());
}

TEST_F(ListDownloadTest, ExportThatCannotWriteTheListEndsTheDoor) {
  // A folder of that name cannot be opened as a file for writing, which forces the failure; the
  // door must then end with status 5.
  fs::create_directory(dir_ / "Bkeep.Lst");
  EXPECT_EQ(5, RunUntilEnd([] { ExportList(Env.working_folder); }));
}

TEST_F(ListDownloadTest, ProtocolQuestionKeys) {
  struct KeyCase {
    const char* keys;
    const char* echo;  // "" for none
    int entry;
    bool quit;
    const char* send;
    const char* receive;
  };
  // Entries count from 1 in menu order and 0 stands for no protocol, so quit is what tells Q apart
  // from "?" and from a key that picks nothing. Z is such a key: the question returns without an
  // echo.
  const KeyCase cases[] = {
      {"a", "XModem", 1, false, "port 1 sx", "port 1 rx"},
      {"B", "YModem", 2, false, "port 1 sb -y", "port 1 rb -y"},
      {"c", "YModem-G", 3, false, "port 1 sb -g", "port 1 rb -g"},
      {"xd", "ZModem", 4, false, "port 1 sz -r", "port 1 rz"},  // X is not an answer
      {"?", "Show Menu", 0, false, "", ""},
      {"q", "Quit", 0, true, "", ""},
      {"z", "", 0, false, "", ""},
  };
  for (const KeyCase& c : cases) {
    // Both directions use the same program and differ only in the command, for example "sz -r" to
    // send and "rz" to receive with ZModem.
    for (TransferDirection direction : {TransferDirection::kSend, TransferDirection::kReceive}) {
      SCOPED_TRACE(std::string(c.keys) +
                   (direction == TransferDirection::kSend ? " send" : " rcv"));
      ProtocolPick pick;
      RunWithKeys(c.keys, [&] { pick = ProtocolChoice(direction); });
      EXPECT_EQ(c.entry, pick.entry);
      EXPECT_EQ(c.quit, pick.quit);
      const std::string sent = TakeSent();
      const std::string prompt = std::string(30, ' ') + "Which : ";
      ASSERT_NE(std::string::npos, sent.find(prompt));
      // The comparison runs from the prompt to the end of what was sent, so extra output after the
      // echo fails too. Without an echo there is no line end either.
      EXPECT_EQ(prompt + c.echo + (*c.echo ? kEol : ""), sent.substr(sent.find(prompt)));
      if (c.entry == 0) {
        EXPECT_EQ("", pick.program);
        EXPECT_EQ("", pick.command);
      } else {
        EXPECT_EQ("c:\\bbs\\protocol\\dsz.exe", pick.program);
        EXPECT_EQ(direction == TransferDirection::kSend ? c.send : c.receive, pick.command);
      }
    }
  }
}

TEST_F(ListDownloadTest, ProtocolPromptInBothLooks) {
  Call.AnsiEnabled = true;
  RunWithKeys("d", [] { ProtocolChoice(TransferDirection::kSend); });
  std::string sent = TakeSent();
  const std::string plain =
      kLetter + std::string(30, ' ') + "Which " + kWhite + ": " + kInput + "ZModem" + Eol(kInput);
  ASSERT_GE(sent.size(), plain.size());
  // Only the tail is compared, because the menu goes out before the prompt.
  EXPECT_EQ(plain, sent.substr(sent.size() - plain.size()));

  Colors.ExtendedAnsi = 1;
  RunWithKeys("d", [] { ProtocolChoice(TransferDirection::kSend); });
  sent = TakeSent();
  // The art look moves the cursor to row 13, column 36 and writes the answer there; the "Which"
  // prompt itself is not sent.
  const std::string art = "\x1b[13;36H" + kWhiteOnGray + "ZModem" + Eol(kWhiteOnGray);
  ASSERT_GE(sent.size(), art.size());
  EXPECT_EQ(art, sent.substr(sent.size() - art.size()));
  EXPECT_EQ(std::string::npos, sent.find("Which"));
}

TEST_F(ListDownloadTest, DownloadPacksTheListThenSendsIt) {
  // The default table's DOS paths through the drive map, found without regard to case.
  setenv("BOARDKEEP_DRIVE_C", (dir_ / "c").c_str(), 1);
  fs::create_directories(dir_ / "c" / "BBS" / "Utils");
  fs::create_directories(dir_ / "c" / "BBS" / "PROTOCOL");
  // Empty files are enough: the paths only have to be found, since programs_ records the call
  // without starting anything.
  WriteFileBytes(dir_ / "c" / "BBS" / "Utils" / "PKZIP.EXE", "");
  WriteFileBytes(dir_ / "c" / "BBS" / "PROTOCOL" / "Dsz.Exe", "");
  WriteDatabase({Listing("Harbour Lights", kStatusEntered)});
  struct Seen {
    std::string list;
    std::string sent;
    fs::path folder;  // where the program starts
  };
  std::vector<Seen> seen;
  // The hook copies the list and the sent text while the program would be running, because the
  // folder is gone by the time DownloadList returns.
  programs_.on_run = [&](const FakePrograms::Call& call) {
    const fs::path folder(call.folder);
    seen.push_back({ReadFileBytes(folder / "Bkeep.Lst"), line_->sent, folder});
  };
  const fs::path door_dir = fs::current_path();
  struct DownloadCase {
    const char* key;
    std::vector<std::string> protocol_args;
  };
  const DownloadCase cases[] = {
      {"d", {"port", "1", "sz", "-r", "bbslist.zip"}},
      {"a", {"port", "1", "sx", "bbslist.zip"}},
  };
  for (const DownloadCase& c : cases) {
    SCOPED_TRACE(c.key);
    programs_.calls.clear();
    seen.clear();
    TakeSent();
    RunWithKeys(c.key, [] { DownloadList(); });
    // The count is asserted before the calls are indexed, so a program that was not started fails
    // the test instead of reading past the end.
    ASSERT_EQ(2u, programs_.calls.size());
    EXPECT_EQ((dir_ / "c" / "BBS" / "Utils" / "PKZIP.EXE").string(), programs_.calls[0].path);
    EXPECT_EQ((std::vector<std::string>{"-ex", "bbslist", "bkeep.lst"}), programs_.calls[0].args);
    EXPECT_EQ((dir_ / "c" / "BBS" / "PROTOCOL" / "Dsz.Exe").string(), programs_.calls[1].path);
    EXPECT_EQ(c.protocol_args, programs_.calls[1].args);
    // Each program starts once the door has sent everything before it.
    EXPECT_NE(std::string::npos, seen[0].list.find("BBSName        : Harbour Lights"));
    EXPECT_NE(std::string::npos, seen[0].sent.find("Please Hold, Zipping File"));
    // The second notice must not be out yet when the archiver starts; it belongs to the protocol
    // program.
    EXPECT_EQ(std::string::npos, seen[0].sent.find("BBSLIST.ZIP"));
    EXPECT_NE(std::string::npos, seen[1].sent.find("Prepare to Recieve BBSLIST.ZIP"));
    // Both start in a folder of this download's own inside the working folder, which is gone
    // afterwards; the door itself never moved and left no list in its working folder.
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ(seen[0].folder, seen[1].folder);
    EXPECT_TRUE(fs::equivalent(dir_, seen[0].folder.parent_path()));
    // rfind with position 0 can match only at the start, so a result of 0 means the folder name
    // begins with "BK".
    EXPECT_EQ(0u, seen[0].folder.filename().string().rfind("BK", 0));
    EXPECT_FALSE(fs::exists(seen[0].folder));
    EXPECT_EQ(door_dir, fs::current_path());
    EXPECT_FALSE(fs::exists(dir_ / "Bkeep.Lst"));
  }
  // Environment variables belong to the whole process, so the drive map would otherwise reach
  // later tests.
  unsetenv("BOARDKEEP_DRIVE_C");
}

// The names in the working folder.
std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  // A directory iterator gives names in no fixed order; sorting lets two listings of the folder be
  // compared directly.
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(ListDownloadTest, NoProtocolChosenLeavesNothingBehind) {
  WriteDatabase({Listing("Harbour Lights", kStatusEntered)});
  // A list that already lies in the working folder must survive, name and contents, when the
  // caller picks no protocol.
  WriteFileBytes(dir_ / "Bkeep.Lst", "someone else's");
  const std::vector<std::string> before = Names(dir_);
  for (const char* key : {"q", "?", "z"}) {
    SCOPED_TRACE(key);
    RunWithKeys(key, [] { DownloadList(); });
    EXPECT_TRUE(programs_.calls.empty());
    EXPECT_EQ(before, Names(dir_));
    EXPECT_EQ("someone else's", List());
  }
}

TEST_F(ListDownloadTest, ACallThatEndsDuringTheTransferStillRemovesItsFolder) {
  WriteDatabase({Listing("Harbour Lights", kStatusEntered)});
  const std::vector<std::string> before = Names(dir_);
  fs::path folder;
  programs_.on_run = [&](const FakePrograms::Call& call) {
    folder = call.folder;
    // The hook runs inside DownloadList, so the door ends between the creation of the folder and
    // its normal removal.
    EndProgram(1);  // the call ends while the program runs (carrier lost, time up)
  };
  const fs::path door_dir = fs::current_path();
  // RunUntilEnd is called directly because RunWithKeys would report an ended door as a failure;
  // here the expected result is status 1.
  EXPECT_EQ(1, RunUntilEnd([this] {
              line_->Feed("d");
              DownloadList();
            }));
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(fs::equivalent(dir_, folder.parent_path()));
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(door_dir, fs::current_path());
  EXPECT_EQ(before, Names(dir_));
}

TEST_F(ListDownloadTest, NoticesInThePlainLook) {
  Call.AnsiEnabled = true;
  SendList(Env.working_folder, {4, false, "c:\\bbs\\protocol\\dsz.exe", "port 1 sz -r"});
  const std::string sent = TakeSent();
  // Rebuilds a three-line box with 35 columns inside. The lead holds the indent, the left edge and
  // some blanks, and the text fills the rest: 6 + 29 for the zip notice, 3 + 32 for the receive
  // notice.
  auto notice = [](const std::string& lead, const std::string& text) {
    const std::string indent(21, ' ');
    return kBox + indent + "\xc9" + std::string(35, '\xcd') + "\xbb" + Eol(kBox) + kBox + lead +
           kMenuText + text + kBox + "\xba" + Eol(kBox) + indent + "\xc8" +
           std::string(35, '\xcd') + "\xbc" + Eol(kBox) + Eol(kBox) + Eol(kBox);
  };
  const std::string zip =
      notice("                     \xba      ", "Please Hold, Zipping File    ");
  const std::string receive =
      notice("                     \xba   ", "Prepare to Recieve BBSLIST.ZIP  ");
  const size_t at = sent.find(zip);
  ASSERT_NE(std::string::npos, at);
  // The receive notice follows directly below, without a clear.
  EXPECT_EQ(zip + receive, sent.substr(at));
  EXPECT_EQ(std::string::npos, sent.find("\x1b[2J", at));
}

TEST_F(ListDownloadTest, NoticesInTheArtLook) {
  Call.AnsiEnabled = true;
  Colors.ExtendedAnsi = 1;
  // An empty pick will do, since only the notices are checked here.
  SendList(Env.working_folder, ProtocolPick{});
  const std::string sent = TakeSent();
  // The text goes to row 6, column 26 inside the drawn box, and the cursor then moves below it to
  // row 14.
  const std::string zip = "\x1b[0;34;47m\x1b[6;26HPlease Hold, Zipping File\x1b[14;1H";
  const std::string receive = "\x1b[0;34;47m\x1b[6;23HPrepare to Receive BBSLIST.ZIP\x1b[15;1H";
  const size_t at = sent.find(zip);
  ASSERT_NE(std::string::npos, at);
  // Searching from the zip notice onwards also checks the order of the two.
  const size_t second = sent.find(receive, at);
  ASSERT_NE(std::string::npos, second);
  EXPECT_EQ(second + receive.size(), sent.size());
  // Each notice is written into a wait box of its own.
  EXPECT_NE(std::string::npos, sent.find("\x1b[2J", at));
  EXPECT_EQ(std::string::npos, sent.find("Recieve"));
}

TEST_F(ListDownloadTest, RunProgramSplitsOnBlanksAndInterpretsNothing) {
  // Runs of blanks, tabs and blanks at either end separate arguments without producing empty ones.
  // Shell characters and the wildcard must arrive as plain text, so "$(rm" and "*.*" are ordinary
  // arguments.
  RunProgram("/opt/x/prog", "  port 1  sz\t-r $(rm -rf x);|&  *.* ", Env.working_folder);
  RunProgram("/opt/x/prog", "", Env.working_folder);
  ASSERT_EQ(2u, programs_.calls.size());
  EXPECT_EQ("/opt/x/prog", programs_.calls[0].path);
  EXPECT_EQ((std::vector<std::string>{"port", "1", "sz", "-r", "$(rm", "-rf", "x);|&", "*.*"}),
            programs_.calls[0].args);
  EXPECT_TRUE(programs_.calls[1].args.empty());
  EXPECT_EQ(0, console_.suspends);  // remote: the sysop's terminal stays with the door
}

TEST_F(ListDownloadTest, RunProgramInLocalModeHandsTheTerminalOver) {
  // A baud rate of 0 means a local session, where the program needs the terminal the door's
  // console is using.
  Call.BaudRate = 0;
  RunProgram("/opt/x/prog", "a", Env.working_folder);
  ASSERT_EQ(1u, programs_.calls.size());
  EXPECT_EQ(1, console_.suspends);
  EXPECT_EQ(-1, programs_.calls[0].stdio_fd);  // the fake console names no terminal
}

TEST_F(ListDownloadTest, RunProgramDropsWhatTheTransferLeftOnTheLine) {
  // A receiver's repeated header during the run, more of it while the door waits after.
  programs_.on_run = [&](const FakePrograms::Call&) {
    line_->Feed(
        "**\x18"
        "B0800000000022d\r\n");
  };
  int waits = 0;
  clock_.on_wait = [&] {
    // The first three waits after the run each bring more leftovers, so clearing the line once
    // would not be enough; the fourth wait is quiet.
    if (++waits <= 3) line_->Feed("B0");
  };
  // A key the door took in before the program started stays for the next question.
  line_->Feed("N");
  ASSERT_TRUE(ReceiveReady());
  RunProgram("/opt/x/prog", "", Env.working_folder);
  // Only N may remain: it was already read from the line before the run, while what arrived during
  // and after the run is dropped.
  EXPECT_EQ('N', ReceiveByte());
  EXPECT_FALSE(ReceiveReady());
  // A key typed after the run must get through, so the clearing has to stop once RunProgram
  // returns.
  line_->Feed("Y");
  EXPECT_EQ('Y', ReceiveByte());

  // A line that never falls quiet does not hold the door for long.
  clock_.on_wait = [&] { line_->Feed("x"); };
  // Here every wait brings another byte, so only a time limit can end the clearing. The fake clock
  // must show between 4000 and 6000 ms.
  const int64_t start = clock_.NowMs();
  RunProgram("/opt/x/prog", "", Env.working_folder);
  clock_.on_wait = nullptr;
  EXPECT_LE(clock_.NowMs() - start, 6000);
  EXPECT_GE(clock_.NowMs() - start, 4000);
}

TEST_F(ListDownloadTest, RunProgramGivesTheChildTheCallersLine) {
  // The door side opens the slave end as its serial line, and the test reads the master end as the
  // caller would.
  PtyPair pty;
  ASSERT_GE(pty.master(), 0);
  std::unique_ptr<SerialDevice> device = OpenLineName(pty.slave_path());
  ASSERT_NE(nullptr, device);
  AttachLine(std::move(device));
  std::unique_ptr<Programs> real = NewPosixPrograms();
  // Env.programs is a plain pointer while real owns the object, so it is pointed back at the fake
  // below before real goes out of scope.
  Env.programs = real.get();
  RunProgram("/bin/echo", "a;b $(x) 'c' `y`", Env.working_folder);
  // echo joins its arguments with single blanks, so the command comes back unchanged only if no
  // shell touched the quotes, the semicolon or the backquotes.
  EXPECT_NE(std::string::npos,
            pty.ReceiveUntil("`y`", std::chrono::seconds(10)).find("a;b $(x) 'c' `y`"));
  // Nothing to start: the door goes on.
  RunProgram("/nonexistent/dsz.exe", "port 1 sz x", Env.working_folder);
  Env.programs = &programs_;
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  // The search resumes one character after each hit, so overlapping matches would count
  // separately.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(ListDownloadTest, AFailedSendTellsTheCallerAndTheLog) {
  Env.log_target = kDefaultLogName;
  WriteDatabase({Listing("Harbour Lights", kStatusEntered)});
  const std::string failed = CenterText(kTransferFailedText) + "\r\n";
  const std::string packer = "c:\\bbs\\utils\\pkzip.exe -ex";
  const std::string sender = "c:\\bbs\\protocol\\dsz.exe port 1 sz -r";
  struct SendCase {
    const char* name;
    int archiver, protocol;  // the programs' exit statuses, -1 never started
    bool caller_told;
    std::vector<std::string> logged;
  };
  // A failed transfer is both shown and logged. A failed archiver is only logged, and the protocol
  // program still runs, with its own status deciding what the caller is told.
  const SendCase cases[] = {
      {"both succeed", 0, 0, false, {}},
      {"the protocol program fails",
       0,
       1,
       true,
       {"node - TRANSFER sending the list failed (exit status 1): " + sender}},
      {"the protocol program cannot start",
       0,
       -1,
       true,
       {"node - TRANSFER sending the list failed (could not be started): " + sender}},
      {"only the archiver fails",
       12,
       0,
       false,
       {"node - TRANSFER packing the list failed (exit status 12): " + packer}},
  };
  for (const SendCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing the log lets each case be compared with its own lines alone.
    fs::remove(dir_ / kDefaultLogName);
    programs_.calls.clear();
    programs_.on_run = [&](const FakePrograms::Call&) {
      // The call is already in the list when the hook runs, so a size of 1 means the archiver and
      // 2 the protocol program.
      programs_.result = programs_.calls.size() == 1 ? c.archiver : c.protocol;
    };
    TakeSent();
    const int32_t before = clock_.SecondsSinceMidnight();
    RunWithKeys("d", [] { DownloadList(); });
    ASSERT_EQ(2u, programs_.calls.size());
    const std::string sent = TakeSent();
    EXPECT_EQ(c.caller_told ? 1 : 0, Count(sent, failed));
    if (c.caller_told) {
      // The line is the last thing sent, and stays a while before the menu.
      EXPECT_EQ(sent.size() - failed.size(), sent.rfind(failed));
      // The times are whole seconds on the fake clock, so the pause shows as a difference of at
      // least 2.
      EXPECT_GE(clock_.SecondsSinceMidnight() - before, 2);
    }
    EXPECT_EQ(c.logged, LogBodies(dir_ / kDefaultLogName));
  }
  // The hook refers to this test's own case table, so it is removed before that goes out of scope.
  programs_.on_run = nullptr;
  programs_.result = 0;
}

}  // namespace
}  // namespace bk
